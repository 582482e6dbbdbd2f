#pragma once

// What the threaded timer lets its tests see and steer, and nothing else uses.

#include <ctime>
#include <sys/timerfd.h>

namespace ThreadedTimerSeam {

// Runs on the worker thread, after its kernel timer has run out and before it takes the timer's
// lock: a test holds the worker there while the GUI thread restarts the count, an order that a
// busy machine brings only now and then. Nothing runs there when it is null (the default).
using TAfterExpiry = void (*)();
void SetAfterExpiry(TAfterExpiry Hook);

// Sets the kernel timer in place of timerfd_settime, with its arguments and its answer: a test
// makes the call fail. timerfd_settime itself when it is null (the default).
using TSetTime = int (*)(int Fd, int Flags, const itimerspec* New, itimerspec* Old);
void SetSetTime(TSetTime SetTime);

} // namespace ThreadedTimerSeam
