// The spin edit's reading of its text: every text reads as a number or as none, without a crash
// or undefined behaviour, and agrees with the rule written out here a second way (a sign, then
// decimal digits of any script, a run beyond 32 bits reading as the limit on its side; which
// characters are digits, and their values, the unit tests hold to Qt's character tables). What the
// field shows after the user leaves it reads back as a value within the bounds, in plain decimal
// form, and leaving again changes nothing.

#include "SpinInput.h"
#include "SpinText.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

[[noreturn]] void Finding(const char* What) {
    std::fprintf(stderr, "spin text fuzzer: %s\n", What);
    std::abort();
}

// The same rule, the long way: strip the sign and the leading zeros, then compare lengths.
std::optional<int> Expected(const std::u16string& Text) {
    std::size_t i = 0;
    const bool negative = !Text.empty() && Text[0] == u'-';
    if (!Text.empty() && (Text[0] == u'+' || Text[0] == u'-')) {
        i = 1;
    }
    if (i == Text.size()) {
        return std::nullopt;
    }
    std::string digits;
    while (i < Text.size()) {
        const std::optional<TSpinDigit> digit = ReadSpinDigit(std::u16string_view(Text).substr(i));
        if (!digit) {
            return std::nullopt;
        }
        if (digit->length != 1 && digit->length != 2) {
            Finding("a digit is neither one UTF-16 unit nor a surrogate pair");
        }
        if (digit->value < 0 || digit->value > 9) {
            Finding("a digit's value is not 0 to 9");
        }
        if (!digits.empty() || digit->value != 0) {
            digits.push_back(static_cast<char>('0' + digit->value));
        }
        i += digit->length;
    }
    if (digits.size() > 10) {
        return negative ? INT_MIN : INT_MAX;
    }
    const long long magnitude = digits.empty() ? 0 : std::stoll(digits);
    const long long value = negative ? -magnitude : magnitude;
    return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    TSpinInput input(Data, Size);
    const int minValue = input.Integer();
    const int maxValue = input.Integer();
    const std::u16string text = input.Text();

    if (ReadSpinInteger(text) != Expected(text)) {
        Finding("the text reads as another number than the rule says");
    }

    const std::u16string shown = SpinTextOnExit(text, minValue, maxValue);
    const std::optional<int> value = ReadSpinInteger(shown);
    if (!value) {
        Finding("the text shown on leaving is no number");
    }
    const std::string plain = std::to_string(*value);
    if (shown != std::u16string(plain.begin(), plain.end())) {
        Finding("the text shown on leaving is not the plain decimal form of its value");
    }
    if (minValue < maxValue && (*value < minValue || *value > maxValue)) {
        Finding("the value shown on leaving lies outside the bounds");
    }
    if (SpinTextOnExit(shown, minValue, maxValue) != shown) {
        Finding("leaving the field a second time changed its text");
    }
    const int bounded = BoundSpinValue(*value, minValue, maxValue);
    if (minValue == maxValue ? bounded != *value
                             : minValue < maxValue && (bounded < minValue || bounded > maxValue)) {
        Finding("a written value is not brought into the bounds");
    }
    return 0;
}
