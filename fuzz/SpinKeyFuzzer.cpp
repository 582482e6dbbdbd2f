// The spin edit's key filter and its check of pasted text: any key text, with any modifiers, in
// any locale's decimal separator, gets an answer without a crash or undefined behaviour, and the
// answer keeps the field's rules: Enter is refused, a shortcut is left to the text field, and
// whatever is typed holds only digits (of any script), signs and the separator.

#include "SpinInput.h"
#include "SpinText.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

[[noreturn]] void Finding(const char* What) {
    std::fprintf(stderr, "spin key fuzzer: %s\n", What);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    TSpinInput input(Data, Size);
    const std::uint8_t flags = input.Byte();
    const bool isEnter = flags & 1;
    const bool isShortcut = flags & 2;
    // The separators that locales use, and now and then one from the input itself.
    static const std::u16string separators[] = {u".", u",", u"\u066B", u"\u2396", u""};
    std::u16string decimalPoint = separators[(flags >> 2) % 5];
    if (flags & 0x80) {
        decimalPoint = std::u16string(1, static_cast<char16_t>(input.Byte() << 8 | input.Byte()));
    }
    const std::u16string text = input.Text();

    const bool pastable = IsSpinText(text, decimalPoint);
    for (std::size_t i = 0; i < text.size();) {
        if (const std::optional<TSpinDigit> digit =
                ReadSpinDigit(std::u16string_view(text).substr(i))) {
            i += digit->length;
            continue;
        }
        const char16_t c = text[i++];
        const bool allowed =
            c == u'+' || c == u'-' ||
            (!decimalPoint.empty() && decimalPoint.find(c) != std::u16string::npos);
        if (pastable && !allowed && decimalPoint.size() == 1) {
            Finding("a text with a foreign character passes as the field's text");
        }
    }

    const TSpinKey answer = FilterSpinKey(text, isEnter, isShortcut, decimalPoint);
    if (isEnter && answer != TSpinKey::Refused) {
        Finding("Enter is not refused");
    }
    if (!isEnter && isShortcut && answer != TSpinKey::NotTyping) {
        Finding("a shortcut is not left to the text field");
    }
    if (answer == TSpinKey::Typed && !IsSpinText(text, decimalPoint)) {
        Finding("a key types what the field does not take");
    }
    return 0;
}
