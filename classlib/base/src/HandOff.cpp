#include "HandOff.h"

#include "HandOffSeam.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <utility>

// Shared by the THandOff and every call it has queued, so that a queued call that runs late
// (after a cancel, or after the THandOff is gone) finds the state still there and does nothing.
struct THandOff::TState {
    enum class TPhase { Idle, Queued, Running, Ran, Cancelled };

    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    // Each Run gets a serial number; a queued call whose serial is not the current one is stale.
    std::uint64_t serial = 0;
    TPhase phase = TPhase::Idle;
    std::function<void()> work;
};

// Qt's own locking around its event queue is invisible to ThreadSanitizer (Debian's Qt is not
// built for it), so it would take the queued call's captures as shared without a lock. Under
// ThreadSanitizer, posting under a mutex and taking it first thing on the GUI thread makes the
// hand-over visible. Only there: Qt's queue orders the post before the call all the same, and
// the mutex would cost both threads a lock on every hand-off.
#if defined(__SANITIZE_THREAD__)
#define HANDOFF_TSAN_FENCE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HANDOFF_TSAN_FENCE 1
#endif
#endif

namespace {

#ifdef HANDOFF_TSAN_FENCE
std::unique_lock<std::mutex> PostFence() {
    static std::mutex mutex;
    return std::unique_lock(mutex);
}
#else
struct TNoFence {};
TNoFence PostFence() {
    return {};
}
#endif

std::atomic<HandOffSeam::TBeforeWait> beforeWait = nullptr;

} // namespace

void HandOffSeam::SetBeforeWait(TBeforeWait Hook) {
    beforeWait.store(Hook);
}

bool HandOffSeam::HasThreadSanitizerFence() {
#ifdef HANDOFF_TSAN_FENCE
    return true;
#else
    return false;
#endif
}

THandOff::THandOff() : state_(std::make_shared<TState>()) {}

THandOff::~THandOff() {
    Cancel();
}

// Runs on the worker thread.
THandOff::TResult THandOff::Run(std::function<void()> Work) {
    QCoreApplication* const app = QCoreApplication::instance();
    if (!app) {
        return TResult::Cancelled; // nobody would ever run it
    }
    if (QThread::currentThread() == app->thread()) {
        throw std::logic_error(
            "THandOff::Run called on the GUI thread, which would wait for itself");
    }
    const std::shared_ptr<TState> state = state_;
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(state->mutex);
        if (state->cancelled) {
            return TResult::Cancelled;
        }
        serial = ++state->serial;
        state->phase = TState::TPhase::Queued;
        state->work = std::move(Work);
    }

    {
        [[maybe_unused]] const auto posting = PostFence();
        // Runs on the GUI thread, possibly long after Run has returned.
        auto call = [state, serial] {
            { [[maybe_unused]] const auto posted = PostFence(); }
            std::function<void()> work;
            {
                std::lock_guard lock(state->mutex);
                if (state->serial != serial || state->phase != TState::TPhase::Queued) {
                    return;
                }
                state->phase = TState::TPhase::Running;
                work = std::move(state->work);
            }
            // The work may destroy the owner of this hand-off (through Cancel): from here on
            // only the shared state is touched.
            work();
            {
                std::lock_guard lock(state->mutex);
                if (state->serial != serial || state->phase != TState::TPhase::Running) {
                    return; // cancelled meanwhile, which released the waiter
                }
                state->phase = TState::TPhase::Ran;
            }
            // After unlocking, so that the waiter does not wake only to wait for the lock.
            state->changed.notify_all();
        };
        QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
    }

    if (const HandOffSeam::TBeforeWait hook = beforeWait.load(std::memory_order_relaxed)) {
        hook();
    }
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] {
        return state->phase == TState::TPhase::Ran || state->phase == TState::TPhase::Cancelled;
    });
    const TResult result = state->phase == TState::TPhase::Ran ? TResult::Ran : TResult::Cancelled;
    state->phase = TState::TPhase::Idle;
    return result;
}

// Runs on the GUI thread.
void THandOff::Cancel() {
    std::function<void()> dropped; // the work's captures are freed outside the lock
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
        if (state_->phase == TState::TPhase::Queued || state_->phase == TState::TPhase::Running) {
            // A running work is releasing its waiter early: typically the work is destroying
            // the thread's owner, which is about to join that thread.
            state_->phase = TState::TPhase::Cancelled;
            dropped = std::move(state_->work);
        }
    }
    state_->changed.notify_all();
}
