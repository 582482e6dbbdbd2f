#pragma once

// Runs a piece of work on the GUI thread for another thread, and blocks that thread until the
// work has run or the GUI thread has cancelled it.

#include <functional>
#include <memory>

class THandOff {
public:
    enum class TResult { Ran, Cancelled };

    THandOff();
    // Cancels a hand-off that has not run yet.
    ~THandOff();
    THandOff(const THandOff&) = delete;
    THandOff& operator=(const THandOff&) = delete;

    // Runs on a thread other than the GUI thread: queues Work for the GUI thread and waits until
    // it has run (Ran) or was cancelled (Cancelled). One hand-off at a time. Without an
    // application object nothing would run it, so it returns Cancelled. Called on the GUI
    // thread it would wait for itself: it throws std::logic_error instead.
    TResult Run(std::function<void()> Work);

    // Runs on a thread other than the GUI thread: queues Work for the GUI thread, as Run does,
    // but returns at once: true once queued, false when cancelled (or without an application
    // object). Done runs on the GUI thread right after Work unless a Cancel came first or came
    // meanwhile (from inside Work, say), so Done may use what its owner's destructor guards by
    // a Cancel. For a thread that learns of the work's end from Done, and need not wait for it.
    // One hand-off at a time, Run or Post.
    bool Post(std::function<void()> Work, std::function<void()> Done);

    // Runs on the GUI thread: a hand-off that has not begun never runs, and its waiting thread
    // returns Cancelled at once. Called from inside the work (say, the work destroys the owner
    // of the waiting thread, which then joins it), it releases the waiting thread at once
    // without waiting for the work to end. Every later Run returns Cancelled too.
    void Cancel();

private:
    struct TState;
    // Queues Work (and Done, for a Post). The state the queued call shares, for a Run to wait
    // on even if the THandOff goes meanwhile; null when cancelled.
    std::shared_ptr<TState> Queue(std::function<void()> Work, std::function<void()> Done);

    std::shared_ptr<TState> state_;
};
