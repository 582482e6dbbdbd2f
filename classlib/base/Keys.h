#pragma once

// Keys as a form's key events report them: a virtual key code and the shift state, the modifier
// keys held down with it.

#include "Object.h"

#include <cstdint>
#include <functional>

// A virtual key code: a letter is its upper-case character, 'A' to 'Z', and a digit its
// character, '0' to '9', whatever the shift state; the other keys have names. A handler that sets
// it to 0 consumes the key.
using TKey = std::uint16_t;
inline constexpr TKey VK_BACK = 0x08;
inline constexpr TKey VK_TAB = 0x09;
inline constexpr TKey VK_RETURN = 0x0D;
inline constexpr TKey VK_SHIFT = 0x10;
inline constexpr TKey VK_CONTROL = 0x11;
inline constexpr TKey VK_MENU = 0x12; // Alt
inline constexpr TKey VK_PAUSE = 0x13;
inline constexpr TKey VK_CAPITAL = 0x14; // Caps Lock
inline constexpr TKey VK_ESCAPE = 0x1B;
inline constexpr TKey VK_SPACE = 0x20;
inline constexpr TKey VK_PRIOR = 0x21; // Page Up
inline constexpr TKey VK_NEXT = 0x22;  // Page Down
inline constexpr TKey VK_END = 0x23;
inline constexpr TKey VK_HOME = 0x24;
inline constexpr TKey VK_LEFT = 0x25;
inline constexpr TKey VK_UP = 0x26;
inline constexpr TKey VK_RIGHT = 0x27;
inline constexpr TKey VK_DOWN = 0x28;
inline constexpr TKey VK_INSERT = 0x2D;
inline constexpr TKey VK_DELETE = 0x2E;
inline constexpr TKey VK_F1 = 0x70; // to VK_F1 + 11, F12

enum TShiftStateFlag : std::uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = std::uint8_t; // a set of TShiftStateFlag bits

using TKeyEvent = std::function<void(TObject* Sender, TKey& Key, TShiftState Shift)>;
