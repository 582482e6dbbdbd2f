#pragma once

// Keys as a form's key events report them: a virtual key code and the shift state, the modifier
// keys held down with it.

#include "Object.h"

#include <cstdint>
#include <functional>

// A virtual key code: a letter is its upper-case character, 'A' to 'Z', whatever the shift
// state, and Pause has a name; the modifier keys make the shift state. A handler that sets it to
// 0 consumes the key.
using TKey = std::uint16_t;
inline constexpr TKey VK_PAUSE = 0x13;

enum TShiftStateFlag : std::uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = std::uint8_t; // a set of TShiftStateFlag bits

using TKeyEvent = std::function<void(TObject* Sender, TKey& Key, TShiftState Shift)>;
