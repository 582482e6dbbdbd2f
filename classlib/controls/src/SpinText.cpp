#include "SpinText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <limits>

namespace {

// The zero of every run of decimal digits in Unicode 14.0, the version Qt 6.4 and the
// person's input methods go by: each script's digits are ten code points in a row, zero to
// nine, so a digit's value is its distance from the zero before it.
constexpr std::array<char32_t, 66> DigitZeros = {
    0x0030,  0x0660,  0x06F0,  0x07C0,  0x0966,  0x09E6,  0x0A66,  0x0AE6,  0x0B66,  0x0BE6,
    0x0C66,  0x0CE6,  0x0D66,  0x0DE6,  0x0E50,  0x0ED0,  0x0F20,  0x1040,  0x1090,  0x17E0,
    0x1810,  0x1946,  0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,
    0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066,
    0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0,
    0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8, 0x1D7E2,
    0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E950, 0x1FBF0,
};

std::optional<int> DigitValue(char32_t c) {
    // Below the second script's zero only ASCII's ten are digits: most text never needs the table.
    if (c < DigitZeros[1]) {
        return c >= U'0' && c <= U'9' ? std::optional<int>(static_cast<int>(c - U'0'))
                                      : std::nullopt;
    }
    const auto next = std::upper_bound(DigitZeros.begin(), DigitZeros.end(), c);
    if (next == DigitZeros.begin()) {
        return std::nullopt;
    }
    const char32_t offset = c - *std::prev(next);
    return offset <= 9 ? std::optional<int>(static_cast<int>(offset)) : std::nullopt;
}

bool IsControlCharacter(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

std::optional<TSpinDigit> ReadSpinDigit(std::u16string_view Text) {
    if (Text.empty()) {
        return std::nullopt;
    }
    const char16_t first = Text[0];
    // A lone surrogate is no character at all, so no digit either.
    if (first >= 0xD800 && first <= 0xDBFF && Text.size() > 1 && Text[1] >= 0xDC00 &&
        Text[1] <= 0xDFFF) {
        const char32_t c = 0x10000 + ((char32_t{first} - 0xD800) << 10) + (Text[1] - 0xDC00);
        if (const std::optional<int> value = DigitValue(c)) {
            return TSpinDigit{*value, 2};
        }
        return std::nullopt;
    }
    if (const std::optional<int> value = DigitValue(first)) {
        return TSpinDigit{*value, 1};
    }
    return std::nullopt;
}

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
    while (i < Text.size()) {
        const std::optional<TSpinDigit> digit = ReadSpinDigit(Text.substr(i));
        if (!digit) {
            return std::nullopt;
        }
        magnitude = std::min(magnitude * 10 + digit->value, limit);
        i += digit->length;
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
        if (Text[i] == u'+' || Text[i] == u'-') {
            ++i;
            continue;
        }
        const std::optional<TSpinDigit> digit = ReadSpinDigit(Text.substr(i));
        if (!digit) {
            return false;
        }
        i += digit->length;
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
