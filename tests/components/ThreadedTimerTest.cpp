#include "ThreadedTimer.h"

#include "AllClasses.h"
#include "Component.h"
#include "Exception.h"
#include "Form.h"
#include "Layout.h"
#include "QtTestSupport.h"
#include "ThreadedTimerSeam.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The GUI thread is busy: it processes no events for this long.
void KeepGuiThreadBusy(milliseconds Duration) {
    std::this_thread::sleep_for(Duration);
}

// Processes events for Duration, for a test that expects nothing to happen meanwhile.
void ProcessEventsFor(milliseconds Duration) {
    WaitUntil([] { return false; }, Duration);
}

milliseconds Since(TClock::time_point From, TClock::time_point To) {
    return std::chrono::duration_cast<milliseconds>(To - From);
}

// A timer owned by a plain component, and a log of its ticks.
class ThreadedTimerTest : public testing::Test {
protected:
    void SetUp() override {
        timer->OnTimer = [this](TObject* Sender) {
            EXPECT_EQ(Sender, timer);
            EXPECT_EQ(std::this_thread::get_id(), guiThread);
            ticks.push_back(TClock::now());
            if (onTick) {
                onTick();
            }
        };
    }

    bool WaitForTicks(std::size_t Count, milliseconds Timeout = 5s) {
        return WaitUntil([&] { return ticks.size() >= Count; }, Timeout);
    }

    // Expects no tick within Horizon from now.
    void ExpectNoTickWithin(milliseconds Horizon) {
        const std::size_t before = ticks.size();
        EXPECT_FALSE(WaitForTicks(before + 1, Horizon)) << "a tick came while none should";
    }

    const std::thread::id guiThread = std::this_thread::get_id();
    std::vector<TClock::time_point> ticks;
    std::function<void()> onTick;
    TComponent owner{nullptr};
    TThreadedTimer* timer = TComponent::Create<TThreadedTimer>(owner);
};

TEST_F(ThreadedTimerTest, Create_HasTheDefaults) {
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 1000u);
    EXPECT_EQ(timer->ThreadPriority(), TThreadPriority::tpNormal);
    EXPECT_FALSE(timer->AllowZero());
    ExpectNoTickWithin(100ms); // off after creation
}

TEST_F(ThreadedTimerTest, Enabled_TicksOnGuiThreadOneIntervalApart_AndNotWhileOff) {
    timer->SetInterval(40);
    const TClock::time_point start = TClock::now();
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitForTicks(4));
    timer->SetEnabled(false);

    EXPECT_GE(Since(start, ticks[0]), 40ms);
    EXPECT_LE(Since(start, ticks[0]), 1000ms);
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(Since(ticks[i - 1], ticks[i]), 40ms);
        EXPECT_LE(Since(ticks[i - 1], ticks[i]), 1000ms);
    }
    ExpectNoTickWithin(200ms);
}

TEST_F(ThreadedTimerTest, Handler_TurningTimerOffAndOn_RestartsFullWaitFromThen) {
    // As the window's tick handler does, with a slow redraw between off and on.
    std::vector<TClock::time_point> restarts;
    onTick = [&] {
        timer->SetEnabled(false);
        KeepGuiThreadBusy(30ms);
        restarts.push_back(TClock::now());
        timer->SetEnabled(true);
    };
    timer->SetInterval(40);
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitForTicks(4));
    timer->SetEnabled(false);

    for (std::size_t i = 1; i < ticks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(Since(restarts[i - 1], ticks[i]), 40ms);
    }
}

TEST_F(ThreadedTimerTest, HandlerThatRestartsThenKeepsWorking_NextTickCountsFromTheRestart) {
    // The restart sets the next tick's time; work the handler does after it does not push the
    // tick back by a further Interval once the handler returns.
    std::vector<TClock::time_point> restarts;
    std::vector<TClock::time_point> returns;
    onTick = [&] {
        timer->SetEnabled(false);
        restarts.push_back(TClock::now());
        timer->SetEnabled(true);
        KeepGuiThreadBusy(225ms);
        returns.push_back(TClock::now());
    };
    timer->SetInterval(300);
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitForTicks(3, 10s));
    timer->SetEnabled(false);

    for (std::size_t i = 1; i < ticks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(Since(restarts[i - 1], ticks[i]), 300ms);
        EXPECT_LT(Since(returns[i - 1], ticks[i]), 300ms) << "counted from the handler's return";
    }
}

TEST_F(ThreadedTimerTest, SlowHandler_GetsNoOverlappingOrQueuedUpCalls) {
    std::vector<TClock::time_point> ends;
    std::atomic<int> inside = 0;
    int mostInside = 0;
    onTick = [&] {
        mostInside = std::max(mostInside, ++inside);
        KeepGuiThreadBusy(60ms); // three intervals' worth
        ends.push_back(TClock::now());
        --inside;
    };
    timer->SetInterval(20);
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitForTicks(5));
    timer->SetEnabled(false);

    EXPECT_EQ(mostInside, 1);
    // Ticks do not pile up behind a slow handler: each waits a full interval after the last.
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(Since(ends[i - 1], ticks[i]), 20ms);
    }
}

TEST_F(ThreadedTimerTest, SettingTheSameValue_DoesNotRestartTheCount) {
    timer->SetInterval(500);
    const TClock::time_point start = TClock::now();
    timer->SetEnabled(true);
    ProcessEventsFor(250ms);
    timer->SetEnabled(true);
    timer->SetInterval(500);
    ASSERT_TRUE(WaitForTicks(1));
    // Restarted, it would have come 750 ms or more after the start.
    EXPECT_GE(Since(start, ticks[0]), 500ms);
    EXPECT_LT(Since(start, ticks[0]), 750ms);
}

struct TIntervalChange {
    const char* name;
    std::uint32_t before;
    milliseconds runFor; // before the change
    std::uint32_t after;
};

void PrintTo(const TIntervalChange& Row, std::ostream* Out) {
    *Out << Row.name;
}

class ThreadedTimerIntervalChange : public ThreadedTimerTest,
                                    public testing::WithParamInterface<TIntervalChange> {};

TEST_P(ThreadedTimerIntervalChange, NewIntervalWhileOn_StartsAFullWaitFromTheChange) {
    const TIntervalChange& change = GetParam();
    timer->SetInterval(change.before);
    timer->SetEnabled(true);
    ProcessEventsFor(change.runFor);
    ASSERT_TRUE(ticks.empty());
    const TClock::time_point changedAt = TClock::now();
    timer->SetInterval(change.after);

    ASSERT_TRUE(WaitForTicks(1, milliseconds(change.after) * 2 + 1s));
    EXPECT_GE(Since(changedAt, ticks[0]), milliseconds(change.after));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThreadedTimerIntervalChange,
    testing::Values(TIntervalChange{"LongToShort", 5000, 100ms, 50},
                    // the old count would have ended at 300 ms, a count from the start at 200
                    TIntervalChange{"ShorterButLaterThanTheOldCount", 300, 150ms, 200},
                    TIntervalChange{"ShortToLonger", 200, 60ms, 400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThreadedTimerTest, NewLongIntervalAfterATick_KeepsTheNextTickAway) {
    timer->SetInterval(50);
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitForTicks(1));
    timer->SetInterval(5000);
    // The old interval would tick within 50 ms.
    ExpectNoTickWithin(400ms);
}

TEST_F(ThreadedTimerTest, NewIntervalWhileOff_AppliesFromTheNextStart) {
    timer->SetInterval(20);
    timer->SetInterval(300);
    ExpectNoTickWithin(100ms);
    const TClock::time_point start = TClock::now();
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitForTicks(1));
    EXPECT_GE(Since(start, ticks[0]), 300ms);
}

struct TNonCountingInterval {
    const char* name;
    std::uint32_t interval;
};

void PrintTo(const TNonCountingInterval& Row, std::ostream* Out) {
    *Out << Row.name;
}

class ThreadedTimerNonCounting : public ThreadedTimerTest,
                                 public testing::WithParamInterface<TNonCountingInterval> {};

TEST_P(ThreadedTimerNonCounting, WhileOn_NoTicks_ThenANonZeroIntervalStartsAFullCount) {
    timer->SetInterval(GetParam().interval);
    EXPECT_EQ(timer->Interval(), GetParam().interval);
    timer->SetEnabled(true);
    ExpectNoTickWithin(500ms);

    const TClock::time_point changedAt = TClock::now();
    timer->SetInterval(30);
    ASSERT_TRUE(WaitForTicks(1));
    EXPECT_GE(Since(changedAt, ticks[0]), 30ms);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThreadedTimerNonCounting,
    testing::Values(TNonCountingInterval{"Zero", 0},
                    // what the delay field's int -5 becomes: about 49.7 days
                    TNonCountingInterval{"MinusFive", static_cast<std::uint32_t>(-5)},
                    TNonCountingInterval{"Longest", std::numeric_limits<std::uint32_t>::max()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThreadedTimerTest, AllowZero_TicksAtIntervalZeroUntilItIsTurnedOff) {
    timer->SetInterval(0);
    timer->SetEnabled(true);
    ExpectNoTickWithin(100ms);
    timer->SetAllowZero(true);
    ASSERT_TRUE(WaitForTicks(3));
    timer->SetAllowZero(false);
    ExpectNoTickWithin(200ms);
}

// Something happens on the GUI thread after a wait has run out, while its tick is on its way.
struct TTickOnItsWay {
    const char* name;
    std::function<void(TThreadedTimer&)> action;
    bool ticksAgain;         // and then one full (new) interval after the action
    milliseconds nextWait{}; // the interval from the action on
};

void PrintTo(const TTickOnItsWay& Row, std::ostream* Out) {
    *Out << Row.name;
}

class ThreadedTimerTickOnItsWay : public ThreadedTimerTest,
                                  public testing::WithParamInterface<TTickOnItsWay> {};

TEST_P(ThreadedTimerTickOnItsWay, StaleTickNeverReachesTheHandler) {
    const TTickOnItsWay& row = GetParam();
    TClock::time_point actedAt;
    bool acted = false;
    TBeforeQueuedCall hook([&] {
        actedAt = TClock::now();
        row.action(*timer);
        acted = true;
    });
    timer->SetInterval(30);
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return acted; }));

    if (!row.ticksAgain) {
        ExpectNoTickWithin(300ms);
        return;
    }
    ASSERT_TRUE(WaitForTicks(1));
    EXPECT_GE(Since(actedAt, ticks[0]), row.nextWait);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThreadedTimerTickOnItsWay,
    testing::Values(
        TTickOnItsWay{"TurnedOff", [](TThreadedTimer& t) { t.SetEnabled(false); }, false},
        TTickOnItsWay{"TurnedOffAndOn",
                      [](TThreadedTimer& t) {
                          t.SetEnabled(false);
                          t.SetEnabled(true);
                      },
                      true, 30ms},
        TTickOnItsWay{"NewInterval", [](TThreadedTimer& t) { t.SetInterval(120); }, true, 120ms},
        TTickOnItsWay{"IntervalZero", [](TThreadedTimer& t) { t.SetInterval(0); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

enum class TDestroy { Owner, StandaloneTimer, FreeThroughOwner };

const char* NameOf(TDestroy Way) {
    switch (Way) {
    case TDestroy::Owner:
        return "Owner";
    case TDestroy::StandaloneTimer:
        return "StandaloneTimer";
    case TDestroy::FreeThroughOwner:
        return "FreeThroughOwner";
    }
    return "?";
}

void PrintTo(TDestroy Way, std::ostream* Out) {
    *Out << NameOf(Way);
}

// Destroys a ticking timer while its tick waits for the GUI thread, many times over to meet
// the worker at every point of its hand-off.
class ThreadedTimerDestroy : public testing::TestWithParam<TDestroy> {
protected:
    struct TSubject {
        std::unique_ptr<TComponent> owner;
        std::unique_ptr<TThreadedTimer> standalone;
        TThreadedTimer* timer = nullptr;
    };

    TSubject MakeTicking(int& Calls) {
        TSubject subject;
        if (GetParam() == TDestroy::StandaloneTimer) {
            subject.standalone = std::make_unique<TThreadedTimer>(nullptr);
            subject.timer = subject.standalone.get();
        } else {
            subject.owner = std::make_unique<TComponent>(nullptr);
            subject.timer = TComponent::Create<TThreadedTimer>(*subject.owner);
        }
        subject.timer->OnTimer = [&Calls](TObject*) { ++Calls; };
        subject.timer->SetInterval(1);
        subject.timer->SetEnabled(true);
        return subject;
    }

    void Destroy(TSubject& Subject) {
        switch (GetParam()) {
        case TDestroy::Owner:
            Subject.owner.reset();
            break;
        case TDestroy::StandaloneTimer:
            Subject.standalone.reset();
            break;
        case TDestroy::FreeThroughOwner:
            Subject.timer->Free();
            break;
        }
        Subject.timer = nullptr;
    }
};

TEST_P(ThreadedTimerDestroy, WhileTickWaitsForBusyGuiThread_NoCallNoDeadlock) {
    int calls = 0;
    for (int round = 0; round < 100; ++round) {
        TSubject subject = MakeTicking(calls);
        KeepGuiThreadBusy(milliseconds(round % 4)); // sometimes before the deadline
        Destroy(subject);
    }
    ProcessEventsFor(50ms); // queued ticks of dead timers are delivered now, and do nothing
    EXPECT_EQ(calls, 0);
}

TEST_P(ThreadedTimerDestroy, JustBeforeTheTickIsDelivered_NoCallNoDeadlock) {
    int calls = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        bool destroyed = false;
        TSubject subject;
        TBeforeQueuedCall hook([&] {
            Destroy(subject);
            destroyed = true;
        });
        subject = MakeTicking(calls);
        ASSERT_TRUE(WaitUntil([&] { return destroyed; }));
    }
    EXPECT_EQ(calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, ThreadedTimerDestroy,
                         testing::Values(TDestroy::Owner, TDestroy::StandaloneTimer,
                                         TDestroy::FreeThroughOwner),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

TEST(ThreadedTimerHandler, FreeingItsOwnTimer_EndsTheWorkerWithoutDeadlock) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TComponent owner(nullptr);
        auto* timer = TComponent::Create<TThreadedTimer>(owner);
        int calls = 0;
        timer->OnTimer = [&calls](TObject* Sender) {
            ++calls;
            static_cast<TComponent*>(Sender)->Free(); // joins the worker that waits for us
        };
        timer->SetInterval(5);
        timer->SetEnabled(true);
        ASSERT_TRUE(WaitUntil([&] { return owner.ComponentCount() == 0; }));
        ProcessEventsFor(20ms);
        EXPECT_EQ(calls, 1);
    }
}

// The text of /proc's FILE for this process's one thread of that name; none when there is no
// such thread, or more than one.
std::optional<std::string> ThreadFile(const std::string& Name, const std::string& File) {
    std::optional<std::string> text;
    int found = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) {
        return std::nullopt;
    }
    while (const dirent* entry = readdir(tasks)) {
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(task + "/comm");
        std::string name;
        if (entry->d_name[0] == '.' || !std::getline(comm, name) || name != Name) {
            continue;
        }
        std::ifstream file(task + "/" + File);
        text =
            std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ++found;
    }
    closedir(tasks);
    return found == 1 ? text : std::nullopt;
}

// Field Field (numbered from 1, as proc(5) does: 41 is the scheduling policy) of the stat of
// this process's thread of that name.
std::optional<long> ThreadStat(const std::string& Name, int Field) {
    const std::optional<std::string> text = ThreadFile(Name, "stat");
    const auto afterName = text ? text->rfind(')') : std::string::npos;
    if (afterName == std::string::npos) {
        return std::nullopt;
    }
    // Fields from the state (field 3) on.
    std::istringstream fields(text->substr(afterName + 2));
    std::string field;
    for (int i = 3; i <= Field && fields >> field; ++i) {
    }
    return std::stol(field);
}

// How many times this process's thread of that name has waited (its voluntary context
// switches).
std::optional<long> ThreadWaits(const std::string& Name) {
    const std::optional<std::string> text = ThreadFile(Name, "status");
    if (!text) {
        return std::nullopt;
    }
    std::istringstream status(*text);
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stol(line.substr(line.find(':') + 1));
        }
    }
    return std::nullopt;
}

// The worker sleeps on its kernel timer until the deadline that the end of the handler sets: a
// tick wakes it once, at its deadline, under the normal policy so that it comes punctually, and
// the handler's end wakes nobody. A worker that also waited for the handler to return would wait
// twice per tick.
TEST_F(ThreadedTimerTest, Worker_WaitsOncePerTick_UnderTheNormalPolicy) {
    std::optional<long> policyDuringTick;
    onTick = [&] { policyDuringTick = ThreadStat("ThreadedTimer", 41); };
    timer->SetInterval(10);
    std::optional<long> before;
    // Once the worker has named itself, which it does as it starts.
    ASSERT_TRUE(WaitUntil([&] { return (before = ThreadWaits("ThreadedTimer")).has_value(); }));
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitForTicks(40));
    timer->SetEnabled(false);
    const std::optional<long> after = ThreadWaits("ThreadedTimer");
    ASSERT_TRUE(after);
    const auto count = static_cast<long>(ticks.size());
    // Now and then a lock the GUI thread holds that very moment costs one more.
    EXPECT_LE(*after - *before, count + count / 4) << count << " ticks";
    EXPECT_EQ(policyDuringTick, sched_getscheduler(0));
}

// A form with one timer field and one handler, to read layouts into.
class TTimerForm : public TForm {
public:
    TTimerForm() : TForm(nullptr, "TTimerForm", "") {
        Field("Timer1", Timer1);
        Handler("Timer1Tick", &TTimerForm::Timer1Tick);
    }
    void Timer1Tick(TObject*) { ++ticks; }

    TThreadedTimer* Timer1 = nullptr;
    int ticks = 0;
};

std::string TimerLayout(const std::string& Property) {
    return "object F: TTimerForm\n  object Timer1: TThreadedTimer\n    " + Property +
           "\n  end\nend\n";
}

// ---- the worker's kernel timer --------------------------------------------------------------

std::atomic<bool> heldAtExpiry = false;
std::atomic<bool> expiryReleased = false;

// Holds the worker between its kernel timer's expiry and its taking the timer's lock, once.
void HoldTheFirstExpiry() {
    if (expiryReleased) {
        return;
    }
    heldAtExpiry = true;
    const auto deadline = TClock::now() + 10s;
    while (!expiryReleased && TClock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
}

// The count restarts after the kernel timer has run out but before the worker has looked: the
// expiry belongs to the count before, and the next tick comes a full new interval after the
// restart.
TEST_F(ThreadedTimerTest, RestartBetweenTheExpiryAndTheWorkersLook_NoTickUntilTheNewCountEnds) {
    ThreadedTimerSeam::SetAfterExpiry(HoldTheFirstExpiry);
    const std::unique_ptr<void, void (*)(void*)> unhook(
        &heldAtExpiry, [](void*) { ThreadedTimerSeam::SetAfterExpiry(nullptr); });
    timer->SetInterval(50);
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitUntil([] { return heldAtExpiry.load(); }));
    const TClock::time_point restarted = TClock::now();
    timer->SetInterval(400);
    expiryReleased = true;
    ASSERT_TRUE(WaitForTicks(1));
    EXPECT_GE(Since(restarted, ticks.front()), 400ms)
        << "the expiry of the count before the restart gave a tick";
}

int FailToSetTheKernelTimer(int, int, const itimerspec*, itimerspec*) {
    errno = EINVAL;
    return -1;
}

class KernelTimerThatCannotBeSet : public ThreadedTimerTest {
protected:
    void TearDown() override { ThreadedTimerSeam::SetSetTime(nullptr); }
};

// As when it cannot be made: the change that needed it fails, saying why, and no tick comes
// until a later change can set it.
TEST_F(KernelTimerThatCannotBeSet, IsTheChangesErrorAndNoTickUntilALaterChangeSetsIt) {
    timer->SetInterval(20);
    ThreadedTimerSeam::SetSetTime(FailToSetTheKernelTimer);
    try {
        timer->SetEnabled(true);
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "TThreadedTimer cannot set its kernel timer: Invalid argument");
    }
    ExpectNoTickWithin(200ms);
    ThreadedTimerSeam::SetSetTime(nullptr);
    timer->SetInterval(30);
    EXPECT_TRUE(WaitForTicks(1));
}

// After a tick nobody is there to tell: the ticks stop, and the program runs on.
TEST_F(KernelTimerThatCannotBeSet, AfterATick_TheTicksStopUntilALaterChangeSetsIt) {
    onTick = [] { ThreadedTimerSeam::SetSetTime(FailToSetTheKernelTimer); };
    timer->SetInterval(20);
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitForTicks(1));
    ExpectNoTickWithin(200ms);
    EXPECT_EQ(ticks.size(), 1u);
    onTick = nullptr;
    ThreadedTimerSeam::SetSetTime(nullptr);
    timer->SetInterval(30);
    EXPECT_TRUE(WaitForTicks(2));
}

// Nothing else would wake the worker to end it: the process ends, saying why, rather than hang.
TEST_F(KernelTimerThatCannotBeSet, AtDestruction_EndsTheProcessSayingWhy) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ThreadedTimerSeam::SetSetTime(FailToSetTheKernelTimer);
            timer->Free();
        },
        "TThreadedTimer cannot set its kernel timer: Invalid argument; its worker cannot be "
        "ended");
}

TEST(ThreadedTimerLayout, EveryProperty_IsReadIntoTheTimer) {
    TTimerForm form;
    ReadLayout(form, AllClasses(), "timer.layout",
               "object F: TTimerForm\n"
               "  object Timer1: TThreadedTimer\n"
               "    Interval = 4294967295\n"
               "    ThreadPriority = tpNormal\n"
               "    AllowZero = True\n"
               "    OnTimer = Timer1Tick\n"
               "  end\n"
               "end\n");
    ASSERT_NE(form.Timer1, nullptr);
    EXPECT_EQ(form.Timer1->Owner(), &form);
    EXPECT_EQ(form.Timer1->Interval(), 4294967295u);
    EXPECT_EQ(form.Timer1->ThreadPriority(), TThreadPriority::tpNormal);
    EXPECT_TRUE(form.Timer1->AllowZero());
    EXPECT_FALSE(form.Timer1->Enabled());

    // The bound handler is the form's: a tick reaches it.
    form.Timer1->SetInterval(10);
    form.Timer1->SetEnabled(true);
    EXPECT_TRUE(WaitUntil([&] { return form.ticks > 0; }));
}

struct TBadTimerProperty {
    const char* name;
    const char* line;
    const char* word;
    const char* says; // part of the message: what was expected
};

void PrintTo(const TBadTimerProperty& Row, std::ostream* Out) {
    *Out << Row.name;
}

class ThreadedTimerBadProperty : public testing::TestWithParam<TBadTimerProperty> {};

TEST_P(ThreadedTimerBadProperty, IsALayoutErrorNamingTheLineAndTheWord) {
    TTimerForm form;
    try {
        ReadLayout(form, AllClasses(), "timer.layout", TimerLayout(GetParam().line));
        FAIL() << "no error";
    } catch (const ELayoutError& error) {
        EXPECT_EQ(error.Line(), 3) << error.what();
        EXPECT_EQ(error.Word(), GetParam().word) << error.what();
        EXPECT_NE(std::string(error.what()).find(GetParam().says), std::string::npos)
            << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThreadedTimerBadProperty,
    testing::Values(
        TBadTimerProperty{"NegativeInterval", "Interval = -1", "-1", "0 to 4294967295"},
        TBadTimerProperty{"IntervalBeyond32Bits", "Interval = 4294967296", "4294967296",
                          "0 to 4294967295"},
        TBadTimerProperty{"IntervalNotANumber", "Interval = 'soon'", "'soon'", "integer"},
        TBadTimerProperty{"UnknownPriority", "ThreadPriority = tpLowest", "tpLowest", "tpNormal"},
        TBadTimerProperty{"PriorityAsNumber", "ThreadPriority = 3", "3", "name"},
        TBadTimerProperty{"EnabledNotBoolean", "Enabled = 1", "1", "True"},
        TBadTimerProperty{"ObjectInsideTheTimer", "object Label1: TLabel\n    end", "Label1",
                          "cannot hold other objects"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
