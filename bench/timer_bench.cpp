// How late the threaded timer's ticks come, and what an idle timer costs.
//
//   timer_bench            lateness of a bare condition-variable wait with the kernel's default
//                          timer slack and with 1 ns, then of the timer's ticks end to end
//                          (deadline to handler), with a handler that turns the timer off and
//                          on as the window's does; run it with QT_QPA_PLATFORM=offscreen
//   timer_bench idle [s]   CPU time and wake-ups of a disabled timer's thread (and of one at
//                          Interval 0) over s seconds, 10 by default
//
// Numbers depend on the machine and its load; compare runs on the same machine.

#include "Application.h"
#include "Form.h"
#include "ThreadedTimer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr int Samples = 200;
constexpr milliseconds Interval{20};

void Report(const char* What, std::vector<double> LateUs) {
    std::sort(LateUs.begin(), LateUs.end());
    const auto at = [&](double q) {
        return LateUs[static_cast<std::size_t>(q * static_cast<double>(LateUs.size() - 1))];
    };
    std::printf("%-44s late by: median %7.1f us, p90 %7.1f us, p99 %7.1f us, max %7.1f us\n", What,
                at(0.5), at(0.9), at(0.99), LateUs.back());
}

double MicrosecondsLate(TClock::time_point Deadline, TClock::time_point Now) {
    return std::chrono::duration<double, std::micro>(Now - Deadline).count();
}

// A thread that waits out Interval on a condition variable, as the timer's worker does, with
// the kernel's default timer slack and with 1 ns by turns, so that both see the same load.
std::pair<std::vector<double>, std::vector<double>> BareWaits() {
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
            late[lowSlack].push_back(MicrosecondsLate(deadline, TClock::now()));
        }
    });
    worker.join();
    return {late[0], late[1]};
}

std::vector<double> TickLateness;

class TBenchForm : public TForm {
public:
    explicit TBenchForm(TComponent* AOwner) : TForm(AOwner, "TBenchForm", BENCH_LAYOUT) {
        Field("ThreadedTimer1", ThreadedTimer1);
        Handler("ThreadedTimer1Timer", &TBenchForm::ThreadedTimer1Timer);
    }

    void Start() {
        ThreadedTimer1->SetInterval(static_cast<std::uint32_t>(Interval.count()));
        restartedAt_ = TClock::now();
        ThreadedTimer1->SetEnabled(true);
    }

    void ThreadedTimer1Timer(TObject*) {
        TickLateness.push_back(MicrosecondsLate(restartedAt_ + Interval, TClock::now()));
        ThreadedTimer1->SetEnabled(false);
        if (static_cast<int>(TickLateness.size()) == Samples) {
            Application->Terminate();
            return;
        }
        restartedAt_ = TClock::now();
        ThreadedTimer1->SetEnabled(true);
    }

    TThreadedTimer* ThreadedTimer1 = nullptr;

private:
    TClock::time_point restartedAt_;
};

int Precision() {
    const auto [defaultSlack, lowSlack] = BareWaits();
    Report("bare wait, default timer slack", defaultSlack);
    Report("bare wait, 1 ns timer slack", lowSlack);

    Application->Initialize();
    TBenchForm* form = nullptr;
    Application->CreateForm(form);
    form->Start();
    Application->Run(); // until the last sample; then frees the form
    if (TickLateness.size() != Samples) {
        std::fprintf(stderr, "only %zu ticks measured\n", TickLateness.size());
        return 1;
    }
    Report("TThreadedTimer tick, deadline to handler", TickLateness);
    return 0;
}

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
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return costs;
}

int Idle(int Seconds) {
    // Neither needs the GUI thread: a timer that does not count never hands anything over.
    auto disabled = std::make_unique<TThreadedTimer>(nullptr);
    disabled->SetInterval(20);
    auto atZero = std::make_unique<TThreadedTimer>(nullptr);
    atZero->SetInterval(0);
    atZero->SetEnabled(true);
    std::this_thread::sleep_for(milliseconds(200)); // let both workers settle into their wait

    const auto before = ThreadCosts("ThreadedTimer");
    std::this_thread::sleep_for(std::chrono::seconds(Seconds));
    const auto after = ThreadCosts("ThreadedTimer");
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        std::printf(
            "timer thread %s over %d s: CPU %ld ticks (%.3f s, %ld ticks/s), %ld wake-ups\n",
            before[i].first.c_str(), Seconds, after[i].second.ticks - before[i].second.ticks,
            static_cast<double>(after[i].second.ticks - before[i].second.ticks) /
                static_cast<double>(ticksPerSecond),
            ticksPerSecond, after[i].second.wakeUps - before[i].second.wakeUps);
    }
    return before.size() == 2 && after.size() == 2 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "idle") {
        return Idle(argc >= 3 ? std::max(1, std::atoi(argv[2])) : 10);
    }
    return Precision();
}
