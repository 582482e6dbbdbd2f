#pragma once

// The sound a control makes when it refuses a key. One replaceable function, so tests can count.

#include <functional>

void Beep();

// Replaces the beep (an empty function restores the platform's); returns the one it replaced.
std::function<void()> SetBeepFunction(std::function<void()> Function);
