// How precisely and how cheaply the threaded timer ticks, side by side with its peers.
//
//   timer_bench [--rounds N] [--json FILE] [--samples FILE]
//       Tick precision at 20 and 200 ms of three sources: our TThreadedTimer driving a label as
//       the window's handler does (off, text, on); a single-shot precise QTimer restarted in its
//       handler doing the same; and the machine's floor, a bare clock_nanosleep on a thread.
//       Each period's error is the time from one handler (or wake-up) to the next minus the
//       delay. The sources take turns in blocks, N rounds of them (10 by default), so that the
//       noise of a shared machine falls on all alike. The CPU time (user + system) per second
//       of wall time is taken over the same blocks, and over blocks with both timers off.
//       At 20 ms a fourth source shows the floor of any timer whose handler runs on another
//       thread than the one that waits: a bare clock_nanosleep followed by the hand-off of the
//       tick to the GUI thread, which runs the same handler ("handoff").
//       --json writes the figures, --samples every period's error ("SOURCE DELAY_MS ERROR_US").
//   timer_bench idle [S] [--json FILE]
//       CPU time and wake-ups of a disabled timer's thread (and of one at Interval 0) over S
//       seconds, 10 by default.
//   timer_bench slack
//       Lateness of a bare condition-variable wait with the kernel's default timer slack and
//       with 1 ns, taking turns.
//
// Run the first on Qt's offscreen platform or on a display. Numbers depend on the machine and
// its load; compare figures of one run, never across machines.

#include "Application.h"
#include "ComponentClasses.h"
#include "Dance.h"
#include "Figures.h"
#include "Form.h"
#include "HandOff.h"
#include "Label.h"
#include "ThreadedTimer.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double Microseconds(TClock::duration Duration) {
    return std::chrono::duration<double, std::micro>(Duration).count();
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

// ---- tick precision and CPU, side by side ----------------------------------------------------

enum class TSource { Ours, QTimer, Floor, HandOff };
constexpr TSource Sources[] = {TSource::Ours, TSource::QTimer, TSource::Floor};

const char* KeyOf(TSource Source) {
    switch (Source) {
    case TSource::Ours:
        return "ours";
    case TSource::QTimer:
        return "qtimer";
    case TSource::Floor:
        return "floor";
    case TSource::HandOff:
        return "handoff";
    }
    return "";
}

struct TSeries {
    std::vector<double> errorUs; // period minus delay
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

// Whatever a block measures runs between two of these.
struct TMark {
    TClock::time_point wall;
    double cpu;
    static TMark Now() { return {TClock::now(), ProcessCpuSeconds()}; }
};

void AddSpan(TSeries& Series, const TMark& From, const TMark& To) {
    Series.cpuSeconds += To.cpu - From.cpu;
    Series.wallSeconds += std::chrono::duration<double>(To.wall - From.wall).count();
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

// Counts the periods of one block and keeps its errors. The first call only starts the count, so
// that the wait from switching the source on is not taken for a period.
class TPeriods {
public:
    TPeriods(TSeries& Series, milliseconds Delay, int Periods)
        : series_(Series), delay_(Delay), periods_(Periods) {}

    // Called first thing on each tick; false once the block has all its periods.
    bool Tick() {
        const TClock::time_point now = TClock::now();
        if (seen_ == 0) {
            first_ = TMark::Now();
        } else {
            series_.errorUs.push_back(Microseconds(now - last_ - delay_));
        }
        last_ = now;
        if (seen_++ == periods_) {
            AddSpan(series_, first_, TMark::Now());
            return false;
        }
        return true;
    }

private:
    TSeries& series_;
    milliseconds delay_;
    int periods_;
    int seen_ = 0;
    TClock::time_point last_;
    TMark first_{};
};

void OursBlock(TBenchForm& Form, milliseconds Delay, int Periods, TSeries& Series) {
    QEventLoop loop;
    TPeriods periods(Series, Delay, Periods);
    TThreadedTimer timer(nullptr);
    timer.SetInterval(static_cast<std::uint32_t>(Delay.count()));
    timer.OnTimer = [&](TObject*) {
        const bool more = periods.Tick();
        timer.SetEnabled(false);
        if (!more) {
            loop.quit();
            return;
        }
        Form.ShowNextFrame();
        timer.SetEnabled(true);
    };
    timer.SetEnabled(true);
    loop.exec();
}

void QTimerBlock(TBenchForm& Form, milliseconds Delay, int Periods, TSeries& Series) {
    QEventLoop loop;
    TPeriods periods(Series, Delay, Periods);
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(Delay);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const bool more = periods.Tick();
        timer.stop();
        if (!more) {
            loop.quit();
            return;
        }
        Form.ShowNextFrame();
        timer.start();
    });
    timer.start();
    loop.exec();
}

void FloorBlock(milliseconds Delay, int Periods, TSeries& Series) {
    std::thread sleeper([&] {
        // The least slack the kernel allows, as our timer's worker asks for.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        const timespec wait{static_cast<time_t>(Delay.count() / 1000),
                            static_cast<long>(Delay.count() % 1000) * 1000000L};
        TPeriods periods(Series, Delay, Periods);
        do {
            timespec left = wait;
            while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
            }
        } while (periods.Tick());
    });
    sleeper.join();
}

timespec At(TClock::time_point Time) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Time.time_since_epoch());
    return {static_cast<time_t>(ns.count() / 1000000000),
            static_cast<long>(ns.count() % 1000000000)};
}

// A bare sleep on a thread until a delay after the handler restarted it, as our timer counts,
// then the tick handed to the GUI thread by the class library's hand-off, as our timer does,
// where the same handler runs. Steady time and CLOCK_MONOTONIC are the same clock here.
void HandOffBlock(TBenchForm& Form, milliseconds Delay, int Periods, TSeries& Series) {
    QEventLoop loop;
    TPeriods periods(Series, Delay, Periods);
    THandOff handOff;
    // Written on the GUI thread while the sleeper waits in the hand-off, read after it.
    bool done = false;
    TClock::time_point restartedAt = TClock::now();
    std::thread sleeper([&] {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        while (!done) {
            const timespec deadline = At(restartedAt + Delay);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
            }
            handOff.Run([&] {
                if (!periods.Tick()) {
                    done = true;
                    loop.quit();
                    return;
                }
                Form.ShowNextFrame();
                restartedAt = TClock::now();
            });
        }
    });
    loop.exec();
    sleeper.join();
}

// Both timers exist but are off: what is left is what a paused timer costs.
void DisabledBlock(TSource Source, milliseconds Span, TSeries& Series) {
    QEventLoop loop;
    std::unique_ptr<TThreadedTimer> ours;
    std::unique_ptr<QTimer> theirs;
    if (Source == TSource::Ours) {
        ours = std::make_unique<TThreadedTimer>(nullptr);
        ours->SetInterval(20);
    } else {
        theirs = std::make_unique<QTimer>();
        theirs->setSingleShot(true);
        theirs->setTimerType(Qt::PreciseTimer);
        theirs->setInterval(20);
    }
    QTimer::singleShot(Span, &loop, &QEventLoop::quit);
    const TMark from = TMark::Now();
    loop.exec();
    AddSpan(Series, from, TMark::Now());
}

struct TSideBySideOptions {
    int rounds = 10;
    std::string json;
    std::string samples;
};

struct TDelayPlan {
    milliseconds delay;
    int periodsPerBlock;
};

// A few hundred periods of each source at each delay over the default 10 rounds.
constexpr TDelayPlan Plans[] = {{milliseconds(20), 30}, {milliseconds(200), 20}};
constexpr milliseconds DisabledSpan{500};
// The hand-off's cost does not depend on the delay; one delay shows it.
constexpr milliseconds HandOffDelay{20};

std::string Key(const TDelayPlan& Plan, TSource Source) {
    return std::to_string(Plan.delay.count()) + "." + KeyOf(Source);
}

int SideBySide(const TSideBySideOptions& Options) {
    Application->Initialize();
    RegisterComponentClasses(Application->Classes());
    TBenchForm* form = nullptr;
    Application->CreateForm(form);
    form->Show();
    CurrentFrame = 1;

    std::map<std::string, TSeries> series;
    for (int round = 0; round < Options.rounds; ++round) {
        for (const TDelayPlan& plan : Plans) {
            // Each round starts with the next source, so none always follows the same one.
            for (int turn = 0; turn < 3; ++turn) {
                const TSource source = Sources[(round + turn) % 3];
                TSeries& into = series[Key(plan, source)];
                switch (source) {
                case TSource::Ours:
                    OursBlock(*form, plan.delay, plan.periodsPerBlock, into);
                    break;
                case TSource::QTimer:
                    QTimerBlock(*form, plan.delay, plan.periodsPerBlock, into);
                    break;
                case TSource::Floor:
                    FloorBlock(plan.delay, plan.periodsPerBlock, into);
                    break;
                case TSource::HandOff:
                    break;
                }
            }
            if (plan.delay == HandOffDelay) {
                HandOffBlock(*form, plan.delay, plan.periodsPerBlock,
                             series[Key(plan, TSource::HandOff)]);
            }
        }
        for (int turn = 0; turn < 2; ++turn) {
            const TSource source = Sources[(round + turn) % 2];
            DisabledBlock(source, DisabledSpan, series[std::string("disabled.") + KeyOf(source)]);
        }
        std::fprintf(stderr, "\rtimer_bench: round %d of %d", round + 1, Options.rounds);
    }
    std::fputc('\n', stderr);
    Application->Finalize();

    bench::TFigures figures;
    std::printf("%-12s %9s %9s %9s %9s %6s %8s\n", "period error", "median us", "p95 us", "p99 us",
                "max us", "early", "CPU %");
    for (const TDelayPlan& plan : Plans) {
        for (const TSource source :
             {TSource::Ours, TSource::QTimer, TSource::Floor, TSource::HandOff}) {
            const std::string key = Key(plan, source);
            if (series.count(key) == 0) {
                continue;
            }
            const TSeries& s = series[key];
            const std::vector<double>& e = s.errorUs;
            const double early = static_cast<double>(
                std::count_if(e.begin(), e.end(), [](double x) { return x < 0; }));
            const double cpu = 100 * s.cpuSeconds / s.wallSeconds;
            std::printf("%-12s %9.1f %9.1f %9.1f %9.1f %6.0f %8.2f\n", key.c_str(),
                        bench::Median(e), bench::Quantile(e, 0.95), bench::Quantile(e, 0.99),
                        *std::max_element(e.begin(), e.end()), early, cpu);
            figures.Set("tick." + key + ".median_us", bench::Median(e));
            figures.Set("tick." + key + ".p95_us", bench::Quantile(e, 0.95));
            figures.Set("tick." + key + ".p99_us", bench::Quantile(e, 0.99));
            figures.Set("tick." + key + ".max_us", *std::max_element(e.begin(), e.end()));
            figures.Set("tick." + key + ".early", early);
            if (source != TSource::Floor) {
                figures.Set("cpu_percent." + key, cpu);
            }
        }
    }
    for (const TSource source : {TSource::Ours, TSource::QTimer}) {
        const TSeries& s = series[std::string("disabled.") + KeyOf(source)];
        const double cpu = 100 * s.cpuSeconds / s.wallSeconds;
        figures.Set(std::string("cpu_percent.disabled.") + KeyOf(source), cpu);
        std::printf("%-12s %56.2f\n", (std::string("off.") + KeyOf(source)).c_str(), cpu);
    }

    if (!Options.samples.empty()) {
        std::ofstream out(Options.samples);
        for (const TDelayPlan& plan : Plans) {
            for (const TSource source :
                 {TSource::Ours, TSource::QTimer, TSource::Floor, TSource::HandOff}) {
                for (const double error : series[Key(plan, source)].errorUs) {
                    out << KeyOf(source) << ' ' << plan.delay.count() << ' ' << error << '\n';
                }
            }
        }
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", Options.samples.c_str());
            return 1;
        }
    }
    if (!Options.json.empty()) {
        figures.Write(Options.json);
    }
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

int Idle(int Seconds, const std::string& Json) {
    // Neither needs the GUI thread: a timer that does not count never hands anything over.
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
        std::fprintf(stderr, "expected two timer threads, found %zu\n", before.size());
        return 1;
    }
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const char* what[] = {"disabled", "on at Interval 0"};
    for (std::size_t i = 0; i < 2; ++i) {
        const long ticks = after[i].second.ticks - before[i].second.ticks;
        std::printf("timer thread, %s, over %d s: CPU %ld ticks (%.3f s), %ld wake-ups\n", what[i],
                    Seconds, ticks,
                    static_cast<double>(ticks) / static_cast<double>(ticksPerSecond),
                    after[i].second.wakeUps - before[i].second.wakeUps);
    }
    if (!Json.empty()) {
        bench::TFigures figures;
        // Scaled to 10 s, whatever the span was.
        figures.Set("idle_wakeups_10s",
                    static_cast<double>(after[0].second.wakeUps - before[0].second.wakeUps) * 10 /
                        Seconds);
        figures.Write(Json);
    }
    return 0;
}

// ---- what the timer slack takes off a wait ---------------------------------------------------

// A thread that waits out 20 ms on a condition variable, as the timer's worker does, with the
// kernel's default timer slack and with 1 ns by turns, so that both see the same load.
int Slack() {
    constexpr int Samples = 200;
    constexpr milliseconds Interval{20};
    std::vector<double> late[2];
    std::thread worker([&] {
        std::mutex mutex;
        std::condition_variable never;
        std::unique_lock lock(mutex);
        for (int i = 0; i < 2 * Samples; ++i) {
            const bool lowSlack = i % 2 == 1;
            prctl(PR_SET_TIMERSLACK, lowSlack ? 1UL : 0UL, 0UL, 0UL, 0UL); // 0: the default
            const TClock::time_point deadline = TClock::now() + Interval;
            never.wait_until(lock, deadline, [] { return false; });
            late[lowSlack].push_back(Microseconds(TClock::now() - deadline));
        }
    });
    worker.join();
    const char* what[] = {"default timer slack", "1 ns timer slack"};
    for (int i = 0; i < 2; ++i) {
        std::printf("bare wait, %-20s late by: median %7.1f us, p95 %7.1f us, max %7.1f us\n",
                    what[i], bench::Median(late[i]), bench::Quantile(late[i], 0.95),
                    *std::max_element(late[i].begin(), late[i].end()));
    }
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: timer_bench [--rounds N] [--json FILE] [--samples FILE]\n"
                         "       timer_bench idle [SECONDS] [--json FILE]\n"
                         "       timer_bench slack\n");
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
        TSideBySideOptions options;
        int seconds = 10;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const bool hasValue = i + 1 < args.size();
            if (args[i] == "--json" && hasValue) {
                options.json = args[++i];
            } else if (args[i] == "--samples" && hasValue && mode.empty()) {
                options.samples = args[++i];
            } else if (args[i] == "--rounds" && hasValue && mode.empty()) {
                options.rounds = std::stoi(args[++i]);
            } else if (mode == "idle" && i == 0 && args[i][0] != '-') {
                seconds = std::stoi(args[i]);
            } else {
                return Usage();
            }
        }
        if (options.rounds < 1 || seconds < 1) {
            return Usage();
        }
        if (mode == "idle") {
            return Idle(seconds, options.json);
        }
        if (mode == "slack") {
            return Slack();
        }
        return SideBySide(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "timer_bench: %s\n", error.what());
        return 1;
    }
}
