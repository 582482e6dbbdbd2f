#include "ThreadedTimer.h"

#include "ClassRegistry.h"
#include "ComponentClasses.h"
#include "Exception.h"
#include "PropertySetters.h"
#include "ThreadedTimerSeam.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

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

std::atomic<ThreadedTimerSeam::TAfterExpiry> afterExpiry = nullptr;
std::atomic<ThreadedTimerSeam::TSetTime> setTime = nullptr;

// The worker's kernel timer, on the clock steady_clock reads.
int MakeWakeUp() {
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (timer < 0) {
        throw Exception(std::string("TThreadedTimer cannot make its kernel timer: ") +
                        std::strerror(errno));
    }
    return timer;
}

timespec AsTimespec(TClock::time_point At) {
    using std::chrono::duration_cast;
    using std::chrono::nanoseconds;
    using std::chrono::seconds;
    const nanoseconds since = At.time_since_epoch();
    // A deadline past what the kernel keeps is as good as never.
    constexpr std::int64_t longest = std::numeric_limits<std::int32_t>::max();
    const std::int64_t whole =
        std::min<std::int64_t>(duration_cast<seconds>(since).count(), longest);
    timespec result{};
    result.tv_sec = static_cast<time_t>(whole);
    result.tv_nsec = static_cast<long>((since - seconds(whole)).count() % 1000000000);
    if (result.tv_nsec < 0) {
        result.tv_nsec = 0;
    }
    return result;
}

} // namespace

void ThreadedTimerSeam::SetAfterExpiry(TAfterExpiry Hook) {
    afterExpiry = Hook;
}

void ThreadedTimerSeam::SetSetTime(TSetTime SetTime) {
    setTime = SetTime;
}

TThreadedTimer::TThreadedTimer(TOwner AOwner)
    : TComponent(AOwner), wakeUp_(MakeWakeUp()), worker_([this] { Execute(); }) {}

// Runs on the GUI thread, possibly from inside this timer's own OnTimer handler.
TThreadedTimer::~TThreadedTimer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        enabled_ = false;
        ++generation_;
        try {
            Rearm(); // wakes the worker at once
        } catch (const Exception& error) {
            // Nothing else wakes it, and it uses this object once it wakes: neither joining it
            // nor leaving it would end well.
            std::fprintf(stderr, "%s; its worker cannot be ended\n", error.what());
            std::abort();
        }
    }
    // A tick on its way never runs, nor what follows it; this thread is about to join the worker.
    handOff_.Cancel();
    worker_.join();
    close(wakeUp_);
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
        Rearm();
    }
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
        Rearm();
    }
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
        Rearm();
    }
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

// Called with mutex_ held. Sets the worker's kernel timer to what the worker is to do next: to
// end at once, to wait for the deadline, or, off or while a tick is out (whose end sets it), to
// sleep with no deadline, which costs nothing. When the kernel timer cannot be set it is an
// exception, and the kernel timer stays as it was: the setter that called fails with it, and the
// timer gives no tick until a later change sets the kernel timer.
void TThreadedTimer::Rearm() {
    itimerspec when{}; // none
    if (stopping_) {
        when.it_value.tv_nsec = 1; // long past: at once
    } else if (!handedOff_ && Counting()) {
        when.it_value = AsTimespec(deadline_);
        if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) {
            when.it_value.tv_nsec = 1; // zero would mean none
        }
    }
    // A handler turns the timer off and on again while its tick is out: the kernel timer stays
    // clear throughout, and is not told so twice.
    if (when.it_value.tv_sec == armed_.tv_sec && when.it_value.tv_nsec == armed_.tv_nsec) {
        return;
    }
    const ThreadedTimerSeam::TSetTime set = setTime.load(std::memory_order_relaxed);
    if ((set ? set : timerfd_settime)(wakeUp_, TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
        // As when the kernel timer cannot be made: the timer cannot count, and says why.
        throw Exception(std::string("TThreadedTimer cannot set its kernel timer: ") +
                        std::strerror(errno));
    }
    armed_ = when.it_value;
}

// Runs on the worker thread.
void TThreadedTimer::Execute() {
    pthread_setname_np(pthread_self(), "ThreadedTimer"); // so that top -H and ps -L name it
    // The kernel may defer a wake-up by the thread's timer slack (50 us by default) to batch it
    // with others; a timer that is here for its precision asks for the least.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    for (;;) {
        // Until the deadline the GUI thread set, or until it wants the worker to look at once.
        std::uint64_t expirations = 0;
        const ssize_t got = read(wakeUp_, &expirations, sizeof expirations);
        if (const ThreadedTimerSeam::TAfterExpiry hook =
                afterExpiry.load(std::memory_order_relaxed)) {
            hook();
        }
        std::unique_lock lock(mutex_);
        if (got > 0) {
            armed_ = {}; // it ran out, and stays clear until set again
        }
        if (stopping_ || (got < 0 && errno != EINTR)) {
            return; // a kernel timer gone would give no more ticks rather than a busy loop
        }
        // An expiry that a later change made stale: whoever made it set the timer again.
        if (handedOff_ || !Counting() || TClock::now() < deadline_) {
            continue;
        }
        const std::uint64_t generation = generation_;
        handedOff_ = true;
        lock.unlock();
        // Straight back to the kernel timer, which stays clear until the handler has returned:
        // the worker blocks until then, is not woken for it, and takes no lock that the GUI
        // thread, running the tick, would then find taken.
        if (!handOff_.Post([this, generation] { Tick(generation); },
                           [this, generation] { Ticked(generation); })) {
            lock.lock();
            handedOff_ = false; // cancelled: the timer is being destroyed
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
    // nothing while the timer or its owner is being destroyed. After it, this may be gone; the
    // hand-off then runs no Ticked.
    const TNotifyEvent handler = OnTimer;
    DoEvent(handler);
}

// Runs on the GUI thread, after Tick, while this timer still exists.
void TThreadedTimer::Ticked(std::uint64_t Generation) {
    std::lock_guard lock(mutex_);
    handedOff_ = false;
    // The next wait starts now that the handler has returned, unless the handler (or anyone
    // meanwhile) restarted the count, which set its own deadline.
    if (generation_ == Generation) {
        deadline_ = DeadlineAfter(TClock::now(), interval_);
    }
    try {
        Rearm();
    } catch (const Exception&) {
        // Nobody here to tell: as when the worker's wait fails, no more ticks, until a change of
        // Enabled or Interval sets the kernel timer again.
    }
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
