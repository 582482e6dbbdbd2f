#include "TerminalText.h"

#include <cstddef>
#include <cstdio>

namespace {

void AppendEscaped(std::string& Out, unsigned char Byte) {
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", Byte);
    Out += escape;
}

bool IsContinuation(unsigned char Byte) {
    return (Byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence of more than one byte at Text[At], or 0 when the
// bytes there are none: a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate or a code point past U+10FFFF.
std::size_t SequenceLength(std::string_view Text, std::size_t At) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(Text[At + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // The range the second byte must fall in; the lead byte alone cannot rule out overlong forms,
    // surrogates and code points past the last.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (At + length > Text.size() || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(byte(i))) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::string QuotedForTerminal(std::string_view Text) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < Text.size();) {
        const auto byte = static_cast<unsigned char>(Text[i]);
        if (byte >= 0x80) {
            const std::size_t length = SequenceLength(Text, i);
            // U+0080 to U+009F are control characters too, which some terminals obey.
            const bool control =
                length == 2 && byte == 0xC2 && static_cast<unsigned char>(Text[i + 1]) <= 0x9F;
            const std::size_t taken = length ? length : 1;
            if (length == 0 || control) {
                for (std::size_t k = 0; k < taken; ++k) {
                    AppendEscaped(quoted, static_cast<unsigned char>(Text[i + k]));
                }
            } else {
                quoted.append(Text.substr(i, taken));
            }
            i += taken;
            continue;
        }
        switch (byte) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\r':
            quoted += "\\r";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                AppendEscaped(quoted, byte);
            } else {
                quoted += static_cast<char>(byte);
            }
        }
        ++i;
    }
    return quoted + "\"";
}
