// The real program measured from outside, as the X server and the window manager see it, beside
// a bare Qt window with one label measured the same way. Run on an X display with a window
// manager (scripts/bench gives it a private one):
//
//   desktop_bench --ours PROGRAM --bare PROGRAM [--rounds N] [--resizes N]
//                 [--tick-rounds N] [--tick-seconds S] [--json FILE]
//
// Each round starts both programs in turn. For ours it times, from the moment the process is
// started, the first frame of the dance on screen: the first repaint after which the figure's
// area holds more than one line of ink (before it, the label shows a one-line "X"). Each run is
// then closed through the window manager (_NET_CLOSE_WINDOW, as a click on the title bar's close
// button asks), timing the close until the process has ended, whose peak resident memory the
// kernel reports at that moment. Last, one more run of ours is resized back and forth through
// the window manager, timing each request until the window's first repaint at the new size (the
// X server's damage report on the window).
//
// Then what a tick costs the whole process at 20 and at 200 ms, ours beside the bare window's
// dancing twin (PROGRAM --dance: a stock label and spin box, and a plain QTimer restarted in its
// handler), in interleaved rounds. Each run is timed from its start to its first frame; for 20 ms
// it gets the delay typed into its field as a person would (End, BackSpace: "200" becomes "20");
// it settles, and is then watched for S seconds: the context switches (voluntary and not) and the
// CPU time of all its threads, from /proc, and its ticks, counted as the repaints of the figure's
// area that the X server reports; its peak resident memory is taken at its close. The medians go
// to the table and the JSON file.

#include "Figures.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double Milliseconds(TClock::duration Duration) {
    return std::chrono::duration<double, std::milli>(Duration).count();
}

// A window may vanish between finding it and asking about it; that is no error here.
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

class TDisplay {
public:
    TDisplay() : display_(XOpenDisplay(nullptr)) {
        if (!display_) {
            throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
        }
        int error = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &error)) {
            throw std::runtime_error("the X server has no DAMAGE extension");
        }
        XSetErrorHandler(IgnoreXErrors);
        root_ = DefaultRootWindow(display_);
        clientList_ = XInternAtom(display_, "_NET_CLIENT_LIST", False);
        pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
        closeAtom_ = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
        activeAtom_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        int major = 0;
        int minor = 0;
        if (!XTestQueryExtension(display_, &error, &error, &major, &minor)) {
            throw std::runtime_error("the X server has no XTEST extension");
        }
    }
    ~TDisplay() { XCloseDisplay(display_); }
    TDisplay(const TDisplay&) = delete;
    TDisplay& operator=(const TDisplay&) = delete;

    Display* Get() const { return display_; }
    int DamageNotifyType() const { return damageEvent_ + XDamageNotify; }

    // The managed window of process Pid, once the window manager lists it.
    std::optional<Window> FindWindowOf(pid_t Pid) const {
        for (const unsigned long window : Longs(root_, clientList_, XA_WINDOW)) {
            const std::vector<unsigned long> pid = Longs(window, pidAtom_, XA_CARDINAL);
            if (!pid.empty() && static_cast<pid_t>(pid[0]) == Pid) {
                return window;
            }
        }
        return std::nullopt;
    }

    // Asks the window manager to close Window, as its close button does.
    void RequestClose(Window Target) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = Target;
        event.xclient.message_type = closeAtom_;
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = 2; // from a pager, which a window manager always obeys
        XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(display_);
    }

    // Asks the window manager to give Window the keyboard focus, and waits until it has.
    void Activate(Window Target) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = Target;
        event.xclient.message_type = activeAtom_;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(display_);
        const TClock::time_point deadline = TClock::now() + std::chrono::seconds(5);
        while (TClock::now() < deadline) {
            const std::vector<unsigned long> active = Longs(root_, activeAtom_, XA_WINDOW);
            if (!active.empty() && active[0] == Target) {
                return;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        throw std::runtime_error("the window manager did not activate the window within 5 s");
    }

    // Presses and releases each key in turn, as a keyboard does, to the focused window.
    void TypeKeys(const std::vector<KeySym>& Keys) const {
        for (const KeySym key : Keys) {
            const KeyCode code = XKeysymToKeycode(display_, key);
            if (code == 0) {
                throw std::runtime_error("the keyboard map has no key for keysym " +
                                         std::to_string(key));
            }
            XTestFakeKeyEvent(display_, code, True, CurrentTime);
            XTestFakeKeyEvent(display_, code, False, CurrentTime);
            XFlush(display_);
            std::this_thread::sleep_for(milliseconds(30));
        }
    }

    // Waits up to Timeout for an X event; true when one is queued.
    bool WaitEvent(milliseconds Timeout) const {
        if (XPending(display_)) {
            return true;
        }
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(Timeout.count()));
        return XPending(display_) > 0;
    }

private:
    std::vector<unsigned long> Longs(Window Owner, Atom Property, Atom Type) const {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(display_, Owner, Property, 0, 4096, False, Type, &actualType,
                               &format, &count, &after, &data) == Success &&
            data) {
            if (format == 32) {
                const auto* longs = reinterpret_cast<const unsigned long*>(data);
                values.assign(longs, longs + count);
            }
            XFree(data);
        }
        return values;
    }

    Display* display_;
    int damageEvent_ = 0;
    Window root_ = None;
    Atom clientList_ = None;
    Atom pidAtom_ = None;
    Atom closeAtom_ = None;
    Atom activeAtom_ = None;
};

// What the figure's area (the top FigureRows of the window) shows. Most of it is background
// once painted (a window not yet painted may be black all over); then its dark pixels span
// about 35 rows for the one-line "X" at the window's first size, and about 150 for the three
// lines of every frame of the dance.
constexpr int FigureRows = 170;
constexpr int FigureSpan = 90;

enum class TFigure { Unknown, OneLine, DanceFrame };

TFigure FigureOn(Display* X, Window Target) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(X, Target, &attributes)) {
        return TFigure::Unknown;
    }
    const int height = std::min(attributes.height, FigureRows);
    XImage* image = XGetImage(X, Target, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) {
        return TFigure::Unknown;
    }
    int first = -1;
    int last = -1;
    long dark = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const unsigned long sum =
                ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff);
            if (sum < 3 * 100) {
                ++dark;
                first = first < 0 ? y : first;
                last = y;
            }
        }
    }
    XDestroyImage(image);
    const long area = static_cast<long>(attributes.width) * height;
    if (first < 0 || dark * 4 >= area) {
        return TFigure::Unknown;
    }
    return last - first + 1 > FigureSpan ? TFigure::DanceFrame : TFigure::OneLine;
}

// One started program, ended and reaped on every way out.
class TRun {
public:
    explicit TRun(const std::string& Program, const std::vector<std::string>& Arguments = {}) {
        std::vector<char*> argv{const_cast<char*>(Program.c_str())};
        for (const std::string& argument : Arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        started_ = TClock::now();
        if (posix_spawn(&pid_, Program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("cannot start " + Program);
        }
        pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    }
    ~TRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (pidfd_ >= 0) {
            close(pidfd_);
        }
    }
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

    pid_t Pid() const { return pid_; }
    TClock::time_point Started() const { return started_; }

    struct TEnd {
        TClock::time_point at;
        int status;
        long maxRssKiB;
    };

    // Waits up to Timeout for the process to end; nothing if it still runs.
    std::optional<TEnd> WaitEnd(milliseconds Timeout) {
        pollfd fd{pidfd_, POLLIN, 0};
        if (pidfd_ < 0 || poll(&fd, 1, static_cast<int>(Timeout.count())) != 1) {
            return std::nullopt;
        }
        const TClock::time_point at = TClock::now();
        int status = 0;
        rusage usage{};
        if (wait4(pid_, &status, 0, &usage) != pid_) {
            return std::nullopt;
        }
        pid_ = -1;
        return TEnd{at, status, usage.ru_maxrss};
    }

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    TClock::time_point started_;
};

Window AwaitWindow(const TDisplay& X, const TRun& Run) {
    const TClock::time_point deadline = TClock::now() + std::chrono::seconds(10);
    while (TClock::now() < deadline) {
        if (const auto window = X.FindWindowOf(Run.Pid())) {
            return *window;
        }
        std::this_thread::sleep_for(milliseconds(1));
    }
    throw std::runtime_error("no window of process " + std::to_string(Run.Pid()) + " in 10 s");
}

// From the start of the process to the first repaint that shows a frame of the dance. A window
// just mapped may still show what was on screen before it, a frame of an earlier run say, so
// a frame counts only after the program's own one-line "X" was seen.
double FirstFrameMs(const TDisplay& X, const TRun& Run, Window Target) {
    Display* const display = X.Get();
    const Damage damage = XDamageCreate(display, Target, XDamageReportRawRectangles);
    const TClock::time_point deadline = TClock::now() + std::chrono::seconds(10);
    double result = -1;
    bool sawOneLine = false;
    while (result < 0 && TClock::now() < deadline) {
        if (!X.WaitEvent(milliseconds(100))) {
            continue;
        }
        const TClock::time_point at = TClock::now();
        bool damaged = false;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            damaged = damaged || event.type == X.DamageNotifyType();
        }
        if (!damaged) {
            continue;
        }
        const TFigure figure = FigureOn(display, Target);
        if (figure == TFigure::OneLine) {
            sawOneLine = true;
        } else if (figure == TFigure::DanceFrame && sawOneLine) {
            result = Milliseconds(at - Run.Started());
        }
    }
    XDamageDestroy(display, damage);
    XSync(display, False);
    if (result < 0) {
        throw std::runtime_error("no frame of the dance on screen within 10 s");
    }
    return result;
}

struct TClosed {
    double ms;
    double rssMiB;
};

TClosed CloseAndWait(const TDisplay& X, TRun& Run, Window Target, const std::string& What) {
    const TClock::time_point asked = TClock::now();
    X.RequestClose(Target);
    const auto end = Run.WaitEnd(milliseconds(5000));
    if (!end) {
        throw std::runtime_error(What + " did not end within 5 s of the close");
    }
    if (!WIFEXITED(end->status) || WEXITSTATUS(end->status) != 0) {
        throw std::runtime_error(What + " did not exit with 0 after the close");
    }
    return {Milliseconds(end->at - asked), static_cast<double>(end->maxRssKiB) / 1024};
}

// SIGTERM, as a session sends it at logout, until the process has ended with 0.
double SignalAndWait(TRun& Run) {
    const TClock::time_point sent = TClock::now();
    kill(Run.Pid(), SIGTERM);
    const auto end = Run.WaitEnd(milliseconds(5000));
    if (!end) {
        throw std::runtime_error("ours did not end within 5 s of SIGTERM");
    }
    if (!WIFEXITED(end->status) || WEXITSTATUS(end->status) != 0) {
        throw std::runtime_error("ours did not exit with 0 after SIGTERM");
    }
    return Milliseconds(end->at - sent);
}

// Each request through the window manager, until the window's first repaint at the new size.
std::vector<double> ResizeRepaints(const TDisplay& X, Window Target, int Count) {
    Display* const display = X.Get();
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, Target, &attributes);
    const int sizes[2][2] = {{attributes.width * 3 / 2, attributes.height * 3 / 2},
                             {attributes.width, attributes.height}};
    XSelectInput(display, Target, StructureNotifyMask);
    const Damage damage = XDamageCreate(display, Target, XDamageReportRawRectangles);
    std::vector<double> times;
    for (int i = 0; i < Count; ++i) {
        const int width = sizes[i % 2][0];
        const int height = sizes[i % 2][1];
        const TClock::time_point asked = TClock::now();
        XResizeWindow(display, Target, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFlush(display);
        bool resized = false;
        std::optional<TClock::time_point> repainted;
        while (!repainted && X.WaitEvent(milliseconds(1000))) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ConfigureNotify && event.xconfigure.window == Target) {
                resized = event.xconfigure.width == width && event.xconfigure.height == height;
            } else if (event.type == X.DamageNotifyType() && resized) {
                // Damage before the new size comes from the server's own handling of the resize.
                repainted = TClock::now();
            }
        }
        if (!repainted) {
            throw std::runtime_error("no repaint within 1 s of resize " + std::to_string(i + 1) +
                                     " to " + std::to_string(width) + "x" + std::to_string(height));
        }
        times.push_back(Milliseconds(*repainted - asked));
        // Let the rest of this repaint land before the next request.
        // The rest of this repaint lands before the next request: wait for 20 ms without any.
        while (X.WaitEvent(milliseconds(20))) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
    XDamageDestroy(display, damage);
    XSelectInput(display, Target, NoEventMask);
    XSync(display, False);
    return times;
}

// ---- what a tick costs the whole process ----------------------------------------------------

// The delays the tick's cost is taken at: the least the field takes, and the one it starts at.
constexpr int TickDelays[] = {20, 200};
// The figure's area: every repaint above it is the figure's, and the field's blinking cursor
// lies below it, in ours as in the bare window's twin.
constexpr int FigureBottom = 200;

// The machine's load averages over 1, 5 and 15 minutes, as the kernel gives them.
std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// One thread's counters so far.
struct TThreadCounters {
    std::string name;
    long voluntary = 0;    // it waited for something
    long nonvoluntary = 0; // it was preempted
    double cpuNs = 0;      // time on a CPU
};

// Every thread of process Pid, by thread id. The process's first thread is named "GUI thread";
// the others by the name each gave itself. A thread that ends while it is read is left out.
std::map<pid_t, TThreadCounters> ReadThreads(pid_t Pid) {
    const std::string tasks = "/proc/" + std::to_string(Pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) {
        throw std::runtime_error("cannot read " + tasks);
    }
    std::map<pid_t, TThreadCounters> threads;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const pid_t tid = static_cast<pid_t>(std::stol(entry->d_name));
        const std::string path = tasks + "/" + entry->d_name;
        TThreadCounters counters;
        std::ifstream comm(path + "/comm");
        std::getline(comm, counters.name);
        if (tid == Pid) {
            counters.name = "GUI thread";
        }
        int found = 0;
        std::ifstream status(path + "/status");
        for (std::string line; std::getline(status, line);) {
            const std::string value = line.substr(line.find(':') + 1);
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                counters.voluntary = std::stol(value);
                ++found;
            } else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                counters.nonvoluntary = std::stol(value);
                ++found;
            }
        }
        std::ifstream schedstat(path + "/schedstat");
        if (found == 2 && schedstat >> counters.cpuNs) {
            threads[tid] = counters;
        }
    }
    closedir(dir);
    return threads;
}

// The figure's repaints, one per tick: a repaint's damage reports come within a few
// milliseconds of each other by the server's clock, ticks 20 ms apart.
class TFigureRepaints {
public:
    TFigureRepaints(const TDisplay& X, Window Target)
        : x_(X), damage_(XDamageCreate(X.Get(), Target, XDamageReportRawRectangles)) {}
    ~TFigureRepaints() {
        XDamageDestroy(x_.Get(), damage_);
        XSync(x_.Get(), False);
    }
    TFigureRepaints(const TFigureRepaints&) = delete;
    TFigureRepaints& operator=(const TFigureRepaints&) = delete;

    // Takes the reports until Until; with Count off they only drain.
    void Watch(TClock::time_point Until, bool Count) {
        Display* const display = x_.Get();
        for (TClock::time_point now = TClock::now(); now < Until; now = TClock::now()) {
            if (!x_.WaitEvent(std::chrono::duration_cast<milliseconds>(Until - now) +
                              milliseconds(1))) {
                continue;
            }
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != x_.DamageNotifyType()) {
                    continue;
                }
                const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (damage.area.y >= FigureBottom) {
                    continue;
                }
                if (Count && (repaints_ == 0 || damage.timestamp - last_ >= 5)) {
                    ++repaints_;
                }
                last_ = damage.timestamp;
            }
        }
    }

    long Repaints() const { return repaints_; }

private:
    const TDisplay& x_;
    Damage damage_;
    long repaints_ = 0;
    Time last_ = 0;
};

struct TThreadCost {
    double voluntaryPerTick = 0;
    double nonvoluntaryPerTick = 0;
    double cpuPercent = 0;
};

struct TTickCost {
    double switchesPerTick = 0;
    double cpuPercent = 0;
    double firstFrameMs = 0;                    // from the start of the process
    double rssMiB = 0;                          // peak, at its end
    std::map<std::string, TThreadCost> threads; // by name; threads of one name summed
};

// Starts the program, takes the time to its first frame, gives it a delay of Delay ms (typed
// into its field for 20 ms, as a person would; it starts at 200), and watches it for Span.
TTickCost TickCost(const TDisplay& X, const std::string& Program,
                   const std::vector<std::string>& Arguments, std::chrono::seconds Span, int Delay,
                   const std::string& What) {
    TRun run(Program, Arguments);
    const Window window = AwaitWindow(X, run);
    TTickCost cost;
    cost.firstFrameMs = FirstFrameMs(X, run, window);
    std::this_thread::sleep_until(run.Started() + milliseconds(500)); // framed and painted
    X.Activate(window);
    if (Delay == 20) {
        X.TypeKeys({XK_End, XK_BackSpace});
    }
    TFigureRepaints repaints(X, window);
    repaints.Watch(TClock::now() + milliseconds(1000), false); // the new delay settles

    const std::map<pid_t, TThreadCounters> before = ReadThreads(run.Pid());
    const TClock::time_point from = TClock::now();
    repaints.Watch(from + Span, true);
    const std::map<pid_t, TThreadCounters> after = ReadThreads(run.Pid());
    const double seconds = std::chrono::duration<double>(TClock::now() - from).count();

    const double ticks = static_cast<double>(repaints.Repaints());
    const double expected = seconds * 1000 / Delay;
    if (ticks < 0.8 * expected || ticks > 1.05 * expected + 1) {
        throw std::runtime_error(
            What + " repainted its figure " + std::to_string(repaints.Repaints()) + " times in " +
            std::to_string(seconds) + " s: its delay is not " + std::to_string(Delay) + " ms");
    }
    double cpuNs = 0;
    long switches = 0;
    for (const auto& [tid, late] : after) {
        const auto early = before.find(tid);
        const TThreadCounters start = early != before.end() ? early->second : TThreadCounters{};
        const long voluntary = late.voluntary - start.voluntary;
        const long nonvoluntary = late.nonvoluntary - start.nonvoluntary;
        TThreadCost& thread = cost.threads[late.name];
        thread.voluntaryPerTick += static_cast<double>(voluntary) / ticks;
        thread.nonvoluntaryPerTick += static_cast<double>(nonvoluntary) / ticks;
        thread.cpuPercent += 100 * (late.cpuNs - start.cpuNs) / 1e9 / seconds;
        switches += voluntary + nonvoluntary;
        cpuNs += late.cpuNs - start.cpuNs;
    }
    cost.switchesPerTick = static_cast<double>(switches) / ticks;
    cost.cpuPercent = 100 * cpuNs / 1e9 / seconds;
    cost.rssMiB = CloseAndWait(X, run, window, What).rssMiB;
    return cost;
}

// The medians over the rounds at Delay ms, of the whole process and of each thread by its name,
// printed and kept as figures "window_<Delay>ms.{ours,stock}....".
void ReportTickCosts(int Delay, const std::vector<TTickCost>& Ours,
                     const std::vector<TTickCost>& Stock, bench::TFigures& Figures) {
    struct TMedians {
        double switchesPerTick;
        double cpuPercent;
        double firstFrameMs;
        double rssMiB;
        std::map<std::string, TThreadCost> threads;
    };
    const auto medians = [](const std::vector<TTickCost>& Runs) {
        const auto median = [&Runs](auto Figure) {
            std::vector<double> values;
            for (const TTickCost& run : Runs) {
                values.push_back(Figure(run));
            }
            return bench::Median(values);
        };
        TMedians result{median([](const TTickCost& c) { return c.switchesPerTick; }),
                        median([](const TTickCost& c) { return c.cpuPercent; }),
                        median([](const TTickCost& c) { return c.firstFrameMs; }),
                        median([](const TTickCost& c) { return c.rssMiB; }),
                        {}};
        for (const TTickCost& run : Runs) {
            for (const auto& [name, cost] : run.threads) {
                result.threads[name] = {}; // a thread missing from a run counts as 0 there
            }
        }
        for (auto& [name, thread] : result.threads) {
            const auto field = [&name](double TThreadCost::*Field) {
                return [&name, Field](const TTickCost& c) {
                    const auto found = c.threads.find(name);
                    return found == c.threads.end() ? 0.0 : found->second.*Field;
                };
            };
            thread = {median(field(&TThreadCost::voluntaryPerTick)),
                      median(field(&TThreadCost::nonvoluntaryPerTick)),
                      median(field(&TThreadCost::cpuPercent))};
        }
        return result;
    };
    const TMedians ours = medians(Ours);
    const TMedians stock = medians(Stock);
    std::printf("at %d ms, the median of %zu rounds%*s %12s %12s %8s\n", Delay, Ours.size(),
                Delay == 20 ? 14 : 13, "", "ours", "stock window", "ratio");
    const auto row = [](const char* What, double Ours, double Stock) {
        std::printf("%-44s %12.2f %12.2f %8.2f\n", What, Ours, Stock, Ours / Stock);
    };
    row("CPU, % of one core, all threads", ours.cpuPercent, stock.cpuPercent);
    row("context switches per tick, all threads", ours.switchesPerTick, stock.switchesPerTick);
    row("peak RSS, MiB", ours.rssMiB, stock.rssMiB);
    row("start to first frame, ms", ours.firstFrameMs, stock.firstFrameMs);
    std::printf("each thread: switches per tick, waiting + preempted, and CPU %% of one core\n");
    for (const auto& [who, result] : {std::pair("ours", &ours), std::pair("stock", &stock)}) {
        const std::string prefix = "window_" + std::to_string(Delay) + "ms." + who;
        Figures.Set(prefix + ".switches_per_tick", result->switchesPerTick);
        Figures.Set(prefix + ".cpu_percent", result->cpuPercent);
        Figures.Set(prefix + ".rss_mib", result->rssMiB);
        Figures.Set(prefix + ".first_frame_ms", result->firstFrameMs);
        for (const auto& [name, thread] : result->threads) {
            std::printf("  %-6s %-28s %6.2f + %5.2f %7.2f %%\n", who, name.c_str(),
                        thread.voluntaryPerTick, thread.nonvoluntaryPerTick, thread.cpuPercent);
            std::string key = name;
            std::replace(key.begin(), key.end(), ' ', '_');
            key = prefix + ".thread." + key;
            Figures.Set(key + ".waiting_per_tick", thread.voluntaryPerTick);
            Figures.Set(key + ".preempted_per_tick", thread.nonvoluntaryPerTick);
            Figures.Set(key + ".cpu_percent", thread.cpuPercent);
        }
    }
}

struct TOptions {
    std::string ours;
    std::string bare;
    int rounds = 5;
    int resizes = 300;
    int tickRounds = 7;
    int tickSeconds = 6;
    std::string json;
};

// How long each program runs before it is closed, counted from its start.
constexpr milliseconds Lifetime{1500};

int Measure(const TOptions& Options) {
    TDisplay x;
    std::vector<double> firstFrame, closeOurs, closeBare, rssOurs, rssBare;
    for (int round = 0; round < Options.rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool ours = (round + turn) % 2 == 0;
            TRun run(ours ? Options.ours : Options.bare);
            const Window window = AwaitWindow(x, run);
            if (ours) {
                firstFrame.push_back(FirstFrameMs(x, run, window));
            }
            std::this_thread::sleep_until(run.Started() + Lifetime);
            const TClosed closed = CloseAndWait(x, run, window, ours ? "ours" : "the bare window");
            (ours ? closeOurs : closeBare).push_back(closed.ms);
            (ours ? rssOurs : rssBare).push_back(closed.rssMiB);
        }
        std::fprintf(stderr, "\rdesktop_bench: round %d of %d", round + 1, Options.rounds);
    }
    std::fputc('\n', stderr);

    std::vector<double> signalOurs;
    for (int round = 0; round < Options.rounds; ++round) {
        TRun run(Options.ours);
        const Window window = AwaitWindow(x, run);
        FirstFrameMs(x, run, window);
        std::this_thread::sleep_until(run.Started() + Lifetime);
        signalOurs.push_back(SignalAndWait(run));
    }

    std::vector<double> resizes;
    if (Options.resizes > 0) {
        TRun run(Options.ours);
        const Window window = AwaitWindow(x, run);
        FirstFrameMs(x, run, window);
        std::this_thread::sleep_for(milliseconds(500)); // framed and settled
        resizes = ResizeRepaints(x, window, Options.resizes);
        CloseAndWait(x, run, window, "ours");
    }

    // Each round takes both delays, each of the two programs in turn, the one to go first
    // changing from round to round.
    std::map<int, std::vector<TTickCost>> tickOurs;
    std::map<int, std::vector<TTickCost>> tickStock;
    for (int round = 0; round < Options.tickRounds; ++round) {
        for (const int delay : TickDelays) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool ours = (round + turn) % 2 == 0;
                const std::chrono::seconds span(Options.tickSeconds);
                const TTickCost cost =
                    ours ? TickCost(x, Options.ours, {}, span, delay, "ours")
                         : TickCost(x, Options.bare, {"--dance"}, span, delay, "the stock window");
                (ours ? tickOurs : tickStock)[delay].push_back(cost);
            }
            std::fprintf(stderr,
                         "desktop_bench: tick round %d of %d at %d ms: CPU %%, switches per tick, "
                         "first frame ms: ours %.2f, %.2f, %.0f; the stock window %.2f, %.2f, "
                         "%.0f (load average %s)\n",
                         round + 1, Options.tickRounds, delay, tickOurs[delay].back().cpuPercent,
                         tickOurs[delay].back().switchesPerTick,
                         tickOurs[delay].back().firstFrameMs, tickStock[delay].back().cpuPercent,
                         tickStock[delay].back().switchesPerTick,
                         tickStock[delay].back().firstFrameMs, LoadAverage().c_str());
        }
    }

    bench::TFigures figures;
    figures.Set("rss_mib.ours", bench::Median(rssOurs));
    figures.Set("rss_mib.bare_qt", bench::Median(rssBare));
    figures.Set("first_frame_ms.ours", bench::Median(firstFrame));
    figures.Set("close_to_exit_ms.ours", bench::Median(closeOurs));
    figures.Set("close_to_exit_ms.bare_qt", bench::Median(closeBare));
    figures.Set("signal_to_exit_ms.ours", bench::Median(signalOurs));
    const auto row = [](const char* What, const std::vector<double>& Sample, const char* Unit) {
        std::printf("%-28s median %8.2f %-4s min %8.2f  max %8.2f  (%zu runs)\n", What,
                    bench::Median(Sample), Unit, *std::min_element(Sample.begin(), Sample.end()),
                    *std::max_element(Sample.begin(), Sample.end()), Sample.size());
    };
    row("peak RSS, ours", rssOurs, "MiB");
    row("peak RSS, bare Qt window", rssBare, "MiB");
    row("start to first frame, ours", firstFrame, "ms");
    row("close to exit, ours", closeOurs, "ms");
    row("close to exit, bare Qt", closeBare, "ms");
    row("SIGTERM to exit, ours", signalOurs, "ms");
    if (!resizes.empty()) {
        figures.Set("resize_repaint_ms.median", bench::Median(resizes));
        std::printf("%-28s median %8.2f ms   p95 %8.2f  max %8.2f  (%zu resizes)\n",
                    "resize to repaint, ours", bench::Median(resizes),
                    bench::Quantile(resizes, 0.95),
                    *std::max_element(resizes.begin(), resizes.end()), resizes.size());
    }
    for (const auto& [delay, ours] : tickOurs) {
        ReportTickCosts(delay, ours, tickStock[delay], figures);
    }
    if (!Options.json.empty()) {
        figures.Write(Options.json);
    }
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: desktop_bench --ours PROGRAM --bare PROGRAM [--rounds N] "
                         "[--resizes N] [--tick-rounds N] [--tick-seconds S] [--json FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    try {
        TOptions options;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (i + 1 >= argc) {
                return Usage();
            }
            const std::string value = argv[++i];
            if (arg == "--ours") {
                options.ours = value;
            } else if (arg == "--bare") {
                options.bare = value;
            } else if (arg == "--rounds") {
                options.rounds = std::stoi(value);
            } else if (arg == "--resizes") {
                options.resizes = std::stoi(value);
            } else if (arg == "--tick-rounds") {
                options.tickRounds = std::stoi(value);
            } else if (arg == "--tick-seconds") {
                options.tickSeconds = std::stoi(value);
            } else if (arg == "--json") {
                options.json = value;
            } else {
                return Usage();
            }
        }
        if (options.ours.empty() || options.bare.empty() || options.rounds < 1 ||
            options.resizes < 0 || options.tickRounds < 0 || options.tickSeconds < 1) {
            return Usage();
        }
        return Measure(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "desktop_bench: %s\n", error.what());
        return 1;
    }
}
