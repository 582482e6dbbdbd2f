#pragma once

// What the hand-off lets its tests see and steer, and nothing else uses.

namespace HandOffSeam {

// Runs on the waiting thread, after it has posted its work and before it begins to wait for it:
// a test holds the thread there until the GUI thread has started the work, an order that a busy
// machine brings only now and then. Nothing runs there when it is null (the default).
using TBeforeWait = void (*)();
void SetBeforeWait(TBeforeWait Hook);

// Whether this build posts and takes each hand-off under the lock that only ThreadSanitizer
// needs, as the hand-off itself was compiled: it must be there under ThreadSanitizer and nowhere
// else.
bool HasThreadSanitizerFence();

} // namespace HandOffSeam
