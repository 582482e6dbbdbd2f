#pragma once

// A timer whose waiting runs on a worker thread of its own, for precision, and whose OnTimer is
// raised on the GUI thread. The worker blocks until the handler has returned, so ticks never
// overlap and never queue up. Every restart of the count (turning it on, a new Interval) bumps a
// generation number; a tick is raised only if it still belongs to the current generation, the
// timer is still on and nothing is being destroyed, so a tick already on its way when the timer
// was turned off, re-timed or destroyed never reaches the handler.
//
// The worker sleeps on a kernel timer that the GUI thread sets to each deadline (the next one
// once the handler has returned) and clears while the timer is off; so a tick wakes the worker
// once, at its deadline, and the end of the handler wakes nobody.

#include "Component.h"
#include "HandOff.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <thread>

// The worker runs at the priority of the thread that made the timer: normal.
enum class TThreadPriority { tpNormal };

class TThreadedTimer : public TComponent {
public:
    explicit TThreadedTimer(TOwner AOwner);
    ~TThreadedTimer() override;

    // The properties are set and read on the GUI thread.
    bool Enabled() const;
    // On with a counting Interval: the next tick comes one full Interval after this call.
    void SetEnabled(bool AEnabled);

    // Milliseconds. A new value while on abandons the wait in progress and starts a full one.
    std::uint32_t Interval() const;
    void SetInterval(std::uint32_t AInterval);

    TThreadPriority ThreadPriority() const { return TThreadPriority::tpNormal; }

    // Off: Interval 0 gives no ticks. On: Interval 0 ticks as fast as the handler returns.
    bool AllowZero() const;
    void SetAllowZero(bool AAllowZero);

    TNotifyEvent OnTimer;

private:
    using TClock = std::chrono::steady_clock;

    bool Counting() const;
    void Restart();
    void Rearm();
    void Execute();
    void Tick(std::uint64_t Generation);
    void Ticked(std::uint64_t Generation);

    mutable std::mutex mutex_;
    int wakeUp_ = -1;        // the worker's kernel timer (timerfd)
    timespec armed_{};       // what it is set to; zero: clear
    bool handedOff_ = false; // a tick is on its way to the GUI thread or in its handler
    bool enabled_ = false;
    std::uint32_t interval_ = 1000;
    bool allowZero_ = false;
    bool stopping_ = false;
    std::uint64_t generation_ = 0;
    TClock::time_point deadline_;

    THandOff handOff_;
    std::thread worker_; // last: starts once everything it uses exists
};
