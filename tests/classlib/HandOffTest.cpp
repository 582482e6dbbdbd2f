#include "HandOff.h"

#include "HandOffSeam.h"
#include "QtTestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// A thread that hands Work to the GUI thread once and records what Run said.
class TWaitingThread {
public:
    TWaitingThread(THandOff& HandOff, std::function<void()> Work)
        : thread_([this, &HandOff, Work = std::move(Work)] {
              result_ = HandOff.Run(Work);
              returned_ = true;
          }) {}
    ~TWaitingThread() { thread_.join(); }

    bool Returned() const { return returned_; }
    THandOff::TResult Result() const { return result_; }

    // Waits without processing events: only the worker itself can make it return.
    bool ReturnsWithoutGuiThread(std::chrono::milliseconds Timeout) const {
        const auto deadline = TClock::now() + Timeout;
        while (!returned_ && TClock::now() < deadline) {
            std::this_thread::yield();
        }
        return returned_;
    }

private:
    THandOff::TResult result_ = THandOff::TResult::Ran;
    std::atomic<bool> returned_ = false;
    std::thread thread_;
};

TEST(HandOffTest, Run_FromWorker_RunsWorkOnGuiThreadAndWaitsForIt) {
    THandOff handOff;
    const std::thread::id guiThread = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> workFinished = false;
    bool finishedBeforeRunReturned = false;
    std::atomic<bool> checked = false;

    std::thread worker([&] {
        const THandOff::TResult result = handOff.Run([&] {
            ranOn = std::this_thread::get_id();
            // A slow piece of work: a Run that did not wait would return long before its end.
            std::this_thread::sleep_for(50ms);
            workFinished = true;
        });
        EXPECT_EQ(result, THandOff::TResult::Ran);
        finishedBeforeRunReturned = workFinished;
        checked = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return checked.load(); }));
    worker.join();

    EXPECT_EQ(ranOn, guiThread);
    EXPECT_TRUE(finishedBeforeRunReturned);
}

TEST(HandOffTest, Run_ManyInTurn_EachRunsOnce) {
    THandOff handOff;
    int runs = 0;
    std::atomic<int> ran = 0;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            if (handOff.Run([&] { ++runs; }) == THandOff::TResult::Ran) {
                ++ran;
            }
        }
    });
    EXPECT_TRUE(WaitUntil([&] { return ran.load() == 100; }));
    worker.join();
    EXPECT_EQ(runs, 100);
}

TEST(HandOffTest, Cancel_BeforeWorkBegins_ReleasesWaiterAtOnceAndWorkNeverRuns) {
    THandOff handOff;
    bool workRan = false;
    bool returnedAtOnce = false;
    std::unique_ptr<TWaitingThread> waiting;
    TBeforeQueuedCall cancelFirst([&] {
        handOff.Cancel();
        returnedAtOnce = waiting->ReturnsWithoutGuiThread(5s);
    });
    waiting = std::make_unique<TWaitingThread>(handOff, [&] { workRan = true; });

    EXPECT_TRUE(WaitUntil([&] { return waiting->Returned(); }));
    EXPECT_TRUE(returnedAtOnce);
    EXPECT_EQ(waiting->Result(), THandOff::TResult::Cancelled);
    waiting.reset();

    // Nor does anything run after a cancel.
    THandOff::TResult later = THandOff::TResult::Ran;
    std::thread again([&] { later = handOff.Run([&] { workRan = true; }); });
    again.join(); // no event processing needed: it returns by itself
    EXPECT_EQ(later, THandOff::TResult::Cancelled);
    WaitUntil([] { return false; }, 50ms); // lets a stray queued call run, if there were one
    EXPECT_FALSE(workRan);
}

TEST(HandOffTest, Cancel_FromInsideTheWork_ReleasesWaiterBeforeTheWorkEnds) {
    // As when the work destroys the owner of the waiting thread, which then joins that thread.
    THandOff handOff;
    bool releasedWhileWorking = false;
    std::unique_ptr<TWaitingThread> waiting;
    waiting = std::make_unique<TWaitingThread>(handOff, [&] {
        handOff.Cancel();
        releasedWhileWorking = waiting->ReturnsWithoutGuiThread(5s);
    });

    EXPECT_TRUE(WaitUntil([&] { return waiting->Returned(); }));
    EXPECT_TRUE(releasedWhileWorking);
    EXPECT_EQ(waiting->Result(), THandOff::TResult::Cancelled);
}

TEST(HandOffTest, Destroy_WhileWorkerWaits_NeitherDeadlocksNorRunsTheWork) {
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        auto handOff = std::make_unique<THandOff>();
        bool workRan = false;
        // The queued call is delivered right after the THandOff is gone: it must do nothing.
        TBeforeQueuedCall destroyFirst([&] { handOff.reset(); });
        TWaitingThread waiting(*handOff, [&] { workRan = true; });

        ASSERT_TRUE(WaitUntil([&] { return waiting.Returned(); }));
        EXPECT_EQ(waiting.Result(), THandOff::TResult::Cancelled);
        EXPECT_FALSE(handOff);
        EXPECT_FALSE(workRan);
    }
}

TEST(HandOffTest, Run_OnTheGuiThread_ThrowsInsteadOfWaitingForItself) {
    THandOff handOff;
    bool workRan = false;
    EXPECT_THROW(handOff.Run([&] { workRan = true; }), std::logic_error);
    EXPECT_FALSE(workRan);
}

// Run returns when the work has ended, not when it has begun, so that whatever the worker does
// next (a timer counting its delay) comes after the whole work. The work holds the GUI thread
// and watches the waiting thread meanwhile: a Run that returned early is seen whatever the
// machine's load, and one that waits is never taken for early. Either thread may come first: the
// worker may be waiting already when the work starts, or (held by the seam until then) begin to
// wait only once the work is running.
enum class TOrder { WorkerWaitsFirst, WorkStartsFirst };

std::atomic<bool> workStarted = false;

// On the waiting thread, between posting the work and waiting for it.
void HoldUntilTheWorkStarts() {
    const auto deadline = TClock::now() + 10s;
    while (!workStarted && TClock::now() < deadline) {
        std::this_thread::yield();
    }
}

class HandOffOrder : public testing::TestWithParam<TOrder> {
protected:
    void SetUp() override {
        workStarted = false;
        if (GetParam() == TOrder::WorkStartsFirst) {
            HandOffSeam::SetBeforeWait(HoldUntilTheWorkStarts);
        }
    }
    void TearDown() override { HandOffSeam::SetBeforeWait(nullptr); }
};

TEST_P(HandOffOrder, Run_DoesNotReturnWhileTheWorkStillRuns) {
    THandOff handOff;
    bool returnedDuringTheWork = true;
    std::unique_ptr<TWaitingThread> waiting;
    waiting = std::make_unique<TWaitingThread>(handOff, [&] {
        workStarted = true;
        returnedDuringTheWork = waiting->ReturnsWithoutGuiThread(500ms);
    });

    EXPECT_TRUE(WaitUntil([&] { return waiting->Returned(); }));
    EXPECT_FALSE(returnedDuringTheWork);
    EXPECT_EQ(waiting->Result(), THandOff::TResult::Ran);
}

INSTANTIATE_TEST_SUITE_P(Orders, HandOffOrder,
                         testing::Values(TOrder::WorkerWaitsFirst, TOrder::WorkStartsFirst),
                         [](const testing::TestParamInfo<TOrder>& Info) {
                             return std::string(Info.param == TOrder::WorkerWaitsFirst
                                                    ? "WorkerWaitsFirst"
                                                    : "WorkStartsFirst");
                         });

} // namespace

// Defined by ThreadSanitizer's runtime, whichever compiler built the program; null without it.
extern "C" void __tsan_init() __attribute__((weak));

namespace {

// The lock that makes the hand-over visible to ThreadSanitizer is chosen by the compiler's own
// macros, which differ from one compiler to the next: a misspelt one would drop it silently, and
// ThreadSanitizer would then report a race only now and then. The runtime that is linked in
// tells, apart from any macro, whether this is such a build.
TEST(HandOffTest, ThreadSanitizerFence_InThreadSanitizerBuildsAndOnlyThere) {
    const bool threadSanitizer = __tsan_init != nullptr;
    EXPECT_EQ(HandOffSeam::HasThreadSanitizerFence(), threadSanitizer)
        << (threadSanitizer ? "built for ThreadSanitizer" : "built without ThreadSanitizer");
}

} // namespace
