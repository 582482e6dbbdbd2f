#include "SpinText.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsControlCharacter(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

std::optional<int> ReadSpinInteger(std::u16string_view Text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < Text.size() && (Text[i] == u'+' || Text[i] == u'-')) {
        negative = Text[i] == u'-';
        ++i;
    }
    if (i == Text.size()) {
        return std::nullopt;
    }
    // The magnitude stops growing once it is past the limit on its side, so no run of digits
    // can overflow it.
    constexpr std::int64_t max = std::numeric_limits<int>::max();
    const std::int64_t limit = negative ? max + 1 : max;
    std::int64_t magnitude = 0;
    for (; i < Text.size(); ++i) {
        const char16_t c = Text[i];
        if (!IsAsciiDigit(c)) {
            return std::nullopt;
        }
        magnitude = std::min(magnitude * 10 + (c - u'0'), limit);
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

bool IsSpinText(std::u16string_view Text, std::u16string_view DecimalPoint) {
    std::size_t i = 0;
    while (i < Text.size()) {
        if (!DecimalPoint.empty() && Text.substr(i, DecimalPoint.size()) == DecimalPoint) {
            i += DecimalPoint.size();
            continue;
        }
        const char16_t c = Text[i];
        if (!IsAsciiDigit(c) && c != u'+' && c != u'-') {
            return false;
        }
        ++i;
    }
    return true;
}

TSpinKey FilterSpinKey(std::u16string_view KeyText, bool IsEnter, bool IsShortcut,
                       std::u16string_view DecimalPoint) {
    if (IsEnter) {
        return TSpinKey::Refused;
    }
    if (IsShortcut || std::all_of(KeyText.begin(), KeyText.end(), IsControlCharacter)) {
        return TSpinKey::NotTyping;
    }
    return IsSpinText(KeyText, DecimalPoint) ? TSpinKey::Typed : TSpinKey::Refused;
}

int BoundSpinValue(int Value, int MinValue, int MaxValue) {
    if (MinValue == MaxValue) {
        return Value;
    }
    // Crossed bounds (MinValue above MaxValue) hold every value at MinValue.
    return std::max(MinValue, std::min(Value, MaxValue));
}

std::u16string SpinTextOnExit(std::u16string_view Text, int MinValue, int MaxValue) {
    const int value = BoundSpinValue(ReadSpinInteger(Text).value_or(MinValue), MinValue, MaxValue);
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}
