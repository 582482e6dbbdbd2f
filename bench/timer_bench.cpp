// How precisely and how cheaply the threaded timer ticks, side by side with its peers, on Google
// Benchmark: each repetition is one period, timed by hand, and the figures are the statistics
// over the repetitions.
//
//   timer_bench [--rounds N] [--benchmark_...]
//       Tick precision at 20 and 200 ms of three sources: our TThreadedTimer driving a label as
//       the window's handler does (off, text, on); a single-shot precise QTimer restarted in its
//       handler doing the same; and the machine's floor, a bare clock_nanosleep on a thread.
//       A period runs from the handler that restarts the source to the next handler (or
//       wake-up); its error (counter error_us) is the period minus the delay, and a period
//       shorter than the delay counts as early. The repetitions of all sources are interleaved
//       in random order, so that the noise of a shared machine falls on all alike: N rounds'
//       worth of them (10 by default; a round is 30 periods at 20 ms, 20 at 200 ms). The CPU
//       time (user + system) of the process and the wall time of each period are counted too
//       (cpu_s, wall_s), and over spans with both timers off ("off/..."). At 20 ms a fourth
//       source shows the floor of any timer whose handler runs on another thread than the one
//       that waits: a bare clock_nanosleep followed by the hand-off of the tick to the GUI
//       thread, which runs the same handler ("handoff").
//   timer_bench idle [S] [--benchmark_...]
//       CPU time and wake-ups of a disabled timer's thread (and of one at Interval 0) over S
//       seconds, 10 by default.
//   timer_bench slack [--benchmark_...]
//       Lateness of a bare wait on a kernel timer (timerfd), as the timer's worker waits, with
//       the kernel's default timer slack and with 1 ns, interleaved.
//
// Google Benchmark's own flags go through, e.g. --benchmark_out=FILE for its JSON. Run the
// first on Qt's offscreen platform or on a display. Numbers depend on the machine and its load;
// compare figures of one run, never across machines.

#include "Application.h"
#include "ComponentClasses.h"
#include "Dance.h"
#include "Form.h"
#include "HandOff.h"
#include "Label.h"
#include "Statistics.h"
#include "ThreadedTimer.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <exception>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double Seconds(TClock::duration Duration) {
    return std::chrono::duration<double>(Duration).count();
}

// User + system time of the whole process so far, in seconds.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Every repetition here is one iteration whose time is taken by hand.
benchmark::internal::Benchmark* Register(const std::string& Name, int Repetitions,
                                         std::function<void(benchmark::State&)> Body) {
    return bench::WithOrderStatistics(
        benchmark::RegisterBenchmark(Name.c_str(), [Body](benchmark::State& State) { Body(State); })
            ->Iterations(1)
            ->Repetitions(Repetitions)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->DisplayAggregatesOnly(true));
}

// ---- tick precision and CPU, side by side ----------------------------------------------------

// Whatever a repetition measures runs between two of these.
struct TMark {
    TClock::time_point wall;
    double cpu;
    static TMark Now() { return {TClock::now(), ProcessCpuSeconds()}; }
};

// The span as the repetition's time, and the CPU the process spent over it.
void ReportSpan(benchmark::State& State, const TMark& From, const TMark& To) {
    State.SetIterationTime(Seconds(To.wall - From.wall));
    State.counters["cpu_s"] = To.cpu - From.cpu;
    State.counters["wall_s"] = Seconds(To.wall - From.wall);
}

void ReportPeriod(benchmark::State& State, milliseconds Delay, const TMark& From, const TMark& To) {
    ReportSpan(State, From, To);
    const double errorUs = 1e6 * Seconds(To.wall - From.wall - Delay);
    State.counters["error_us"] = errorUs;
    State.counters["early"] = errorUs < 0 ? 1 : 0;
}

class TBenchForm : public TForm {
public:
    explicit TBenchForm(TOwner AOwner) : TForm(AOwner, "TBenchForm", BENCH_LAYOUT) {
        Field("Label1", Label1);
    }

    // What the window's tick handler does between turning its timer off and on again.
    void ShowNextFrame() {
        Label1->SetCaption(FrameText(CurrentFrame));
        AdvanceFrame();
    }

    TLabel* Label1 = nullptr;
};

// The timers live across the repetitions, paused between them, as the window pauses its own.
void OursPeriod(benchmark::State& State, TBenchForm& Form, TThreadedTimer& Timer,
                milliseconds Delay) {
    for (auto _ : State) {
        QEventLoop loop;
        TMark to{};
        Timer.OnTimer = [&](TObject*) {
            to = TMark::Now();
            Timer.SetEnabled(false);
            loop.quit();
        };
        const TMark from = TMark::Now();
        Form.ShowNextFrame();
        Timer.SetEnabled(true);
        loop.exec();
        Timer.OnTimer = nullptr;
        ReportPeriod(State, Delay, from, to);
    }
}

void QTimerPeriod(benchmark::State& State, TBenchForm& Form, QTimer& Timer, milliseconds Delay) {
    for (auto _ : State) {
        QEventLoop loop;
        TMark to{};
        // Disconnected with the loop.
        QObject::connect(&Timer, &QTimer::timeout, &loop, [&] {
            to = TMark::Now();
            Timer.stop();
            loop.quit();
        });
        const TMark from = TMark::Now();
        Form.ShowNextFrame();
        Timer.start();
        loop.exec();
        ReportPeriod(State, Delay, from, to);
    }
}

timespec At(TClock::time_point Time) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Time.time_since_epoch());
    return {static_cast<time_t>(ns.count() / 1000000000),
            static_cast<long>(ns.count() % 1000000000)};
}

void FloorPeriod(benchmark::State& State, milliseconds Delay) {
    for (auto _ : State) {
        TMark from{};
        TMark to{};
        std::thread sleeper([&] {
            // The least slack the kernel allows, as our timer's worker asks for.
            prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
            from = TMark::Now();
            const timespec deadline = At(from.wall + Delay);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
            }
            to = TMark::Now();
        });
        sleeper.join();
        ReportPeriod(State, Delay, from, to);
    }
}

// A bare sleep on a thread until a delay after the handler restarted it, as our timer counts,
// then the tick handed to the GUI thread by the class library's hand-off, as our timer does,
// where the same handler runs. Steady time and CLOCK_MONOTONIC are the same clock here.
void HandOffPeriod(benchmark::State& State, TBenchForm& Form, milliseconds Delay) {
    THandOff handOff;
    for (auto _ : State) {
        QEventLoop loop;
        TMark to{};
        std::promise<TClock::time_point> restarted;
        std::thread sleeper([&, at = restarted.get_future()]() mutable {
            prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
            const timespec deadline = At(at.get() + Delay);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
            }
            handOff.Run([&] {
                to = TMark::Now();
                loop.quit();
            });
        });
        const TMark from = TMark::Now();
        Form.ShowNextFrame();
        restarted.set_value(TClock::now());
        loop.exec();
        sleeper.join();
        ReportPeriod(State, Delay, from, to);
    }
}

// The timer exists but is off: what is left is what a paused timer costs.
void Disabled(benchmark::State& State, bool Ours, milliseconds Span) {
    for (auto _ : State) {
        std::unique_ptr<TThreadedTimer> ours;
        std::unique_ptr<QTimer> theirs;
        if (Ours) {
            ours = std::make_unique<TThreadedTimer>(nullptr);
            ours->SetInterval(20);
        } else {
            theirs = std::make_unique<QTimer>();
            theirs->setSingleShot(true);
            theirs->setTimerType(Qt::PreciseTimer);
            theirs->setInterval(20);
        }
        QEventLoop loop;
        QTimer::singleShot(Span, &loop, &QEventLoop::quit);
        const TMark from = TMark::Now();
        loop.exec();
        ReportSpan(State, from, TMark::Now());
    }
}

struct TDelayPlan {
    milliseconds delay;
    int periodsPerRound;
};

// A few hundred periods of each source at each delay over the default 10 rounds.
constexpr TDelayPlan Plans[] = {{milliseconds(20), 30}, {milliseconds(200), 20}};
constexpr milliseconds DisabledSpan{250}; // two a round
// The hand-off's cost does not depend on the delay; one delay shows it.
constexpr milliseconds HandOffDelay{20};

int SideBySide(int Rounds) {
    Application->Initialize();
    RegisterComponentClasses(Application->Classes());
    TBenchForm* form = nullptr;
    Application->CreateForm(form);
    form->Show();
    CurrentFrame = 1;

    std::vector<std::unique_ptr<TThreadedTimer>> ours;
    std::vector<std::unique_ptr<QTimer>> theirs;
    for (const TDelayPlan& plan : Plans) {
        const std::string at = "tick/" + std::to_string(plan.delay.count()) + "ms/";
        const int repetitions = Rounds * plan.periodsPerRound;
        const milliseconds delay = plan.delay;
        TThreadedTimer* timer = ours.emplace_back(std::make_unique<TThreadedTimer>(nullptr)).get();
        timer->SetInterval(static_cast<std::uint32_t>(delay.count()));
        QTimer* peer = theirs.emplace_back(std::make_unique<QTimer>()).get();
        peer->setSingleShot(true);
        peer->setTimerType(Qt::PreciseTimer);
        peer->setInterval(delay);
        Register(at + "ours", repetitions,
                 [=](benchmark::State& s) { OursPeriod(s, *form, *timer, delay); });
        Register(at + "qtimer", repetitions,
                 [=](benchmark::State& s) { QTimerPeriod(s, *form, *peer, delay); });
        Register(at + "floor", repetitions, [=](benchmark::State& s) { FloorPeriod(s, delay); });
        if (delay == HandOffDelay) {
            Register(at + "handoff", repetitions,
                     [=](benchmark::State& s) { HandOffPeriod(s, *form, delay); });
        }
    }
    Register("off/ours", 2 * Rounds, [](benchmark::State& s) { Disabled(s, true, DisabledSpan); });
    Register("off/qtimer", 2 * Rounds,
             [](benchmark::State& s) { Disabled(s, false, DisabledSpan); });
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ours.clear();
    theirs.clear();
    Application->Finalize();
    return 0;
}

// ---- the cost of an idle timer ---------------------------------------------------------------

struct TThreadCost {
    long ticks = 0;   // user + system time, in clock ticks
    long wakeUps = 0; // voluntary context switches
};

// The cost so far of every thread of this process named Name, by thread id.
std::vector<std::pair<std::string, TThreadCost>> ThreadCosts(const std::string& Name) {
    std::vector<std::pair<std::string, TThreadCost>> costs;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) {
        return costs;
    }
    while (const dirent* entry = readdir(tasks)) {
        const std::string tid = entry->d_name;
        if (tid[0] == '.') {
            continue;
        }
        const std::string dir = "/proc/self/task/" + tid;
        std::string comm;
        std::getline(std::ifstream(dir + "/comm"), comm);
        if (comm != Name) {
            continue;
        }
        TThreadCost cost;
        std::ifstream statFile(dir + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(statFile)),
                               std::istreambuf_iterator<char>());
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long utime = 0;
        long stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) {
                utime = std::stol(field);
            } else if (i == 15) {
                stime = std::stol(field);
            }
        }
        cost.ticks = utime + stime;
        std::ifstream status(dir + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                cost.wakeUps = std::stol(line.substr(line.find(':') + 1));
            }
        }
        costs.emplace_back(tid, cost);
    }
    closedir(tasks);
    std::sort(costs.begin(), costs.end(),
              [](const auto& a, const auto& b) { return std::stol(a.first) < std::stol(b.first); });
    return costs;
}

// Neither needs the GUI thread: a timer that does not count never hands anything over.
void IdleSpan(benchmark::State& State, int Seconds) {
    for (auto _ : State) {
        // The disabled one is created first, so its worker has the lower thread id.
        auto disabled = std::make_unique<TThreadedTimer>(nullptr);
        disabled->SetInterval(20);
        std::this_thread::sleep_for(milliseconds(50));
        auto atZero = std::make_unique<TThreadedTimer>(nullptr);
        atZero->SetInterval(0);
        atZero->SetEnabled(true);
        std::this_thread::sleep_for(milliseconds(200)); // let both workers settle into their wait

        const auto before = ThreadCosts("ThreadedTimer");
        std::this_thread::sleep_for(std::chrono::seconds(Seconds));
        const auto after = ThreadCosts("ThreadedTimer");
        if (before.size() != 2 || after.size() != 2) {
            State.SkipWithError("expected two timer threads");
            return;
        }
        State.SetIterationTime(Seconds);
        const auto ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
        const char* what[] = {"disabled", "at_interval_0"};
        for (std::size_t i = 0; i < 2; ++i) {
            State.counters[std::string("cpu_s.") + what[i]] =
                static_cast<double>(after[i].second.ticks - before[i].second.ticks) /
                ticksPerSecond;
            State.counters[std::string("wakeups.") + what[i]] =
                static_cast<double>(after[i].second.wakeUps - before[i].second.wakeUps);
        }
        // Scaled to 10 s, whatever the span was.
        State.counters["wakeups_10s.disabled"] =
            static_cast<double>(after[0].second.wakeUps - before[0].second.wakeUps) * 10 / Seconds;
    }
}

// ---- what the timer slack takes off a wait ---------------------------------------------------

// A thread that waits out 20 ms as the timer's worker does, on a kernel timer (timerfd) armed to
// an absolute deadline on the monotonic clock, with the kernel's default timer slack or with
// 1 ns.
void SlackWait(benchmark::State& State, bool LowSlack) {
    constexpr milliseconds Interval{20};
    for (auto _ : State) {
        double lateUs = 0;
        TClock::duration waited{};
        std::string failure;
        std::thread worker([&] {
            prctl(PR_SET_TIMERSLACK, LowSlack ? 1UL : 0UL, 0UL, 0UL, 0UL); // 0: the default
            const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
            if (timer < 0) {
                failure = std::string("timerfd_create: ") + std::strerror(errno);
                return;
            }
            const TClock::time_point start = TClock::now();
            const TClock::time_point deadline = start + Interval;
            itimerspec when{};
            when.it_value = At(deadline);
            std::uint64_t expirations = 0;
            if (timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr) != 0 ||
                read(timer, &expirations, sizeof expirations) != sizeof expirations) {
                failure = std::string("the kernel timer: ") + std::strerror(errno);
            }
            const TClock::time_point end = TClock::now();
            close(timer);
            lateUs = 1e6 * Seconds(end - deadline);
            waited = end - start;
        });
        worker.join();
        if (!failure.empty()) {
            State.SkipWithError(failure.c_str());
            break;
        }
        State.SetIterationTime(Seconds(waited));
        State.counters["late_us"] = lateUs;
    }
}

int Usage() {
    std::fprintf(stderr, "usage: timer_bench [--rounds N] [--benchmark_...]\n"
                         "       timer_bench idle [SECONDS] [--benchmark_...]\n"
                         "       timer_bench slack [--benchmark_...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        std::string mode;
        if (!args.empty() && (args[0] == "idle" || args[0] == "slack")) {
            mode = args[0];
            args.erase(args.begin());
        }
        int rounds = 10;
        int seconds = 10;
        std::vector<char*> passed{argv[0]};
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i].rfind("--benchmark_", 0) == 0) {
                passed.push_back(argv[argc - static_cast<int>(args.size()) + static_cast<int>(i)]);
            } else if (args[i] == "--rounds" && i + 1 < args.size() && mode.empty()) {
                rounds = bench::Count(args[++i]);
            } else if (mode == "idle" && i == 0 && args[i][0] != '-') {
                seconds = bench::Count(args[i]);
            } else {
                return Usage();
            }
        }
        if (rounds < 1 || seconds < 1) {
            return Usage();
        }
        // Interleaved, so that whatever else the machine does falls on every source alike.
        if (!bench::InitializeBenchmark(static_cast<int>(passed.size()), passed.data(),
                                        {"--benchmark_enable_random_interleaving=true"})) {
            return Usage();
        }
        if (mode == "idle") {
            Register("idle", 1, [seconds](benchmark::State& s) { IdleSpan(s, seconds); });
        } else if (mode == "slack") {
            constexpr int Samples = 200;
            Register("slack/default", Samples, [](benchmark::State& s) { SlackWait(s, false); });
            Register("slack/1ns", Samples, [](benchmark::State& s) { SlackWait(s, true); });
        } else {
            return SideBySide(rounds);
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "timer_bench: %s\n", error.what());
        return 1;
    }
}
