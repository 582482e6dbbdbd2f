#pragma once

// What the platform's start lets its tests see and steer, and nothing else uses.

namespace PlatformStartSeam {

// Where a thread that reports the compositor's loss has got to: it has just come in (Entered),
// or it has said the program's line and is about to end the process (Said). A test holds a
// thread at these points until another has come in too, an order that two threads of the
// platform reach only now and then. Nothing runs there when it is null (the default).
enum class TLossStep { Entered, Said };
using TLossHook = void (*)(TLossStep);
void SetLossHook(TLossHook Hook);

} // namespace PlatformStartSeam
