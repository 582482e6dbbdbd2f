#include "ThreadedTimer.h"

#include "ClassRegistry.h"
#include "ComponentClasses.h"
#include "PropertySetters.h"

#include <limits>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

namespace {

using TClock = std::chrono::steady_clock;

// Now plus Interval milliseconds. 2^32-1 ms fits the clock with room to spare, but clamp rather
// than overflow should the clock's epoch ever be far out.
TClock::time_point DeadlineAfter(TClock::time_point From, std::uint32_t Interval) {
    const TClock::duration wait = std::chrono::milliseconds(Interval);
    if (From > TClock::time_point::max() - wait) {
        return TClock::time_point::max();
    }
    return From + wait;
}

// Runs on the worker thread, for itself. Between SCHED_OTHER and SCHED_BATCH the nice value stays
// and no privilege is needed.
void SetPolicy(int Policy) {
    const sched_param unused{};
    pthread_setschedparam(pthread_self(), Policy, &unused);
}

} // namespace

TThreadedTimer::TThreadedTimer(TOwner AOwner)
    : TComponent(AOwner), worker_([this] { Execute(); }) {}

// Runs on the GUI thread, possibly from inside this timer's own OnTimer handler.
TThreadedTimer::~TThreadedTimer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        enabled_ = false;
        ++generation_;
    }
    changed_.notify_all();
    // Releases a worker that waits for the GUI thread; this thread is about to join it.
    handOff_.Cancel();
    worker_.join();
}

bool TThreadedTimer::Enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void TThreadedTimer::SetEnabled(bool AEnabled) {
    {
        std::lock_guard lock(mutex_);
        if (enabled_ == AEnabled) {
            return;
        }
        enabled_ = AEnabled;
        Restart();
    }
    changed_.notify_all();
}

std::uint32_t TThreadedTimer::Interval() const {
    std::lock_guard lock(mutex_);
    return interval_;
}

void TThreadedTimer::SetInterval(std::uint32_t AInterval) {
    {
        std::lock_guard lock(mutex_);
        if (interval_ == AInterval) {
            return;
        }
        interval_ = AInterval;
        if (!enabled_) {
            return; // counted from the next time it is turned on
        }
        Restart();
    }
    changed_.notify_all();
}

bool TThreadedTimer::AllowZero() const {
    std::lock_guard lock(mutex_);
    return allowZero_;
}

void TThreadedTimer::SetAllowZero(bool AAllowZero) {
    {
        std::lock_guard lock(mutex_);
        if (allowZero_ == AAllowZero) {
            return;
        }
        allowZero_ = AAllowZero;
        if (!enabled_ || interval_ != 0) {
            return; // it only matters to a running timer at Interval 0
        }
        Restart();
    }
    changed_.notify_all();
}

// Called with mutex_ held.
bool TThreadedTimer::Counting() const {
    return enabled_ && (interval_ != 0 || allowZero_);
}

// Called with mutex_ held, on the GUI thread. The count starts now, not when the worker wakes.
void TThreadedTimer::Restart() {
    ++generation_;
    deadline_ = DeadlineAfter(TClock::now(), interval_);
}

// Runs on the worker thread.
void TThreadedTimer::Execute() {
    pthread_setname_np(pthread_self(), "ThreadedTimer"); // so that top -H and ps -L name it
    // The kernel may defer a wake-up by the thread's timer slack (50 us by default) to batch it
    // with others; a timer that is here for its precision asks for the least.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // Once released from a hand-off the worker has nothing urgent to do: the handler has set the
    // next deadline, or the count starts when the worker goes on. Released under SCHED_BATCH it
    // does not preempt the GUI thread that released it, which on a shared core cost the GUI
    // thread a context switch every tick; it waits for its deadlines under the normal policy, so
    // a tick comes as punctually. A thread started under any other policy keeps it throughout.
    const bool batchWhileHandedOff = sched_getscheduler(0) == SCHED_OTHER;

    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const std::uint64_t generation = generation_;
        const auto changed = [&] { return stopping_ || generation_ != generation; };
        if (!Counting()) {
            changed_.wait(lock, changed); // no deadline: an idle timer costs nothing
            continue;
        }
        const TClock::time_point deadline = deadline_;
        if (changed_.wait_until(lock, deadline, changed)) {
            continue;
        }

        lock.unlock();
        if (batchWhileHandedOff) {
            SetPolicy(SCHED_BATCH);
        }
        handOff_.Run([this, generation] { Tick(generation); });
        if (batchWhileHandedOff) {
            SetPolicy(SCHED_OTHER);
        }
        lock.lock();
        // The next wait starts once the handler has returned, unless the handler (or anyone
        // meanwhile) restarted the count, which set its own deadline.
        if (generation_ == generation) {
            deadline_ = DeadlineAfter(TClock::now(), interval_);
        }
    }
}

// Runs on the GUI thread, through the hand-off.
void TThreadedTimer::Tick(std::uint64_t Generation) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || !enabled_ || generation_ != Generation) {
            return; // turned off or restarted since this tick ran out
        }
    }
    // A copy, because the handler may free this timer and with it OnTimer. DoEvent raises
    // nothing while the timer or its owner is being destroyed. After it, this may be gone.
    const TNotifyEvent handler = OnTimer;
    DoEvent(handler);
}

namespace {

void SetIntervalProperty(TComponent& Target, const TLayoutValue& Value, TReadingContext&) {
    const std::int64_t interval = Value.AsInt64();
    if (interval < 0 || interval > std::numeric_limits<std::uint32_t>::max()) {
        throw ELayoutValue("expected an interval from 0 to 4294967295 milliseconds");
    }
    static_cast<TThreadedTimer&>(Target).SetInterval(static_cast<std::uint32_t>(interval));
}

} // namespace

void RegisterThreadedTimer(TClassRegistry& Classes) {
    Classes.Register(TClassInfo{
        "TThreadedTimer",
        "TComponent",
        [](TOwner owner) { return std::make_unique<TThreadedTimer>(owner); },
        {
            {"Enabled", BooleanProperty(&TThreadedTimer::SetEnabled)},
            {"Interval", SetIntervalProperty},
            // The one priority there is, which a layout may name.
            {"ThreadPriority",
             [](TComponent&, const TLayoutValue& Value, TReadingContext&) {
                 EnumValue<TThreadPriority>(Value, {{"tpNormal", TThreadPriority::tpNormal}});
             }},
            {"AllowZero", BooleanProperty(&TThreadedTimer::SetAllowZero)},
            {"OnTimer", EventProperty(&TThreadedTimer::OnTimer)},
        }});
}
