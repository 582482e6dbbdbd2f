#pragma once

// The rules of a spin edit's text, apart from any widget: how a text reads as a number, what
// typing and pasting may put into it, and what it shows once the user has left it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The value of the decimal digit that starts Text (a character of Unicode's general category Nd,
// in any script: ASCII, Arabic-Indic, Devanagari, ..., a surrogate pair for one beyond the BMP),
// and how many UTF-16 units it takes; nothing when Text starts with anything else.
struct TSpinDigit {
    int value;
    std::size_t length;
};
std::optional<TSpinDigit> ReadSpinDigit(std::u16string_view Text);

// The whole text as a 32-bit integer: an optional "+" or "-", then one or more decimal digits,
// of any script and mixed as they come. A run of digits beyond the integer range reads as the
// limit on its side, so a huge number stays huge. Any other text (empty, a lone sign, a
// fraction, spaces) reads as none.
std::optional<int> ReadSpinInteger(std::u16string_view Text);

// True when Text, typed or pasted as a whole, holds only what the field takes from typing:
// decimal digits of any script, "+", "-" and the locale's DecimalPoint. The empty text
// qualifies.
bool IsSpinText(std::u16string_view Text, std::u16string_view DecimalPoint);

enum class TSpinKey {
    NotTyping, // a control key or a shortcut: the field handles it as a text field does
    Typed,     // its text goes into the field
    Refused,   // refused with a beep
};

// What a key press is to the field, from the text it would type. Enter and Return are refused
// (they would otherwise end the edit, or reach a default button); a key with a Control, Alt or
// Meta modifier is a shortcut; a key that types nothing or only control characters is a control
// key.
TSpinKey FilterSpinKey(std::u16string_view KeyText, bool IsEnter, bool IsShortcut,
                       std::u16string_view DecimalPoint);

// Writing a value: within MinValue..MaxValue, or unchanged when the two are equal (no bounds).
int BoundSpinValue(int Value, int MinValue, int MaxValue);

// The text the field shows once the user has left it: the value Text reads as (MinValue when it
// is no integer), within the bounds, in its plain decimal form.
std::u16string SpinTextOnExit(std::u16string_view Text, int MinValue, int MaxValue);
