// Records the pictures that a region of a window shows, for the desktop tests that judge the dance
// by them:
//   frame_watch WINDOW REGION CHANGES DEADLINE_MS
// WINDOW is an X window id (0x... or decimal), REGION a crop as WIDTHxHEIGHT+X+Y in the window's
// own coordinates. It prints one line per sample, "EPOCH_MS HASH", the first at once, then one
// each time the server reports that the window was drawn on (once the drawing has rested), and
// one at least every 50 ms meanwhile, until the picture has changed CHANGES times or DEADLINE_MS
// have passed; CHANGES 0 takes one sample. A sample is stamped with the wall clock as it is
// asked for, as the tests' own clock (desk.now_ms) reads it.
//
// It waits on the server's damage reports instead of taking screenshots back to back, so it
// sees every picture at any pace while it leaves the processor to the program under test.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <string>

namespace {

using TClock = std::chrono::system_clock;

// The window may go while it is sampled (a test that ends the program); that ends the recording
// with an error rather than with Xlib's exit.
bool XFailed = false;
int NoteXError(Display*, XErrorEvent*) {
    XFailed = true;
    return 0;
}

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now().time_since_epoch())
        .count();
}

struct TRegion {
    unsigned Width = 0;
    unsigned Height = 0;
    int X = 0;
    int Y = 0;
};

std::optional<TRegion> ParseRegion(const char* Text) {
    TRegion region;
    char end = 0;
    if (std::sscanf(Text, "%ux%u%d%d%c", &region.Width, &region.Height, &region.X, &region.Y,
                    &end) != 4 ||
        region.Width == 0 || region.Height == 0) {
        return std::nullopt;
    }
    return region;
}

std::optional<long long> ParseNumber(const char* Text) {
    char* end = nullptr;
    const long long value = std::strtoll(Text, &end, 0);
    if (end == Text || *end != '\0' || value < 0) {
        return std::nullopt;
    }
    return value;
}

// FNV-1a over the pixels of each row (not the padding at a row's end).
std::optional<std::string> Hash(Display* X, Window Target, const TRegion& Region) {
    XFailed = false;
    XImage* image =
        XGetImage(X, Target, Region.X, Region.Y, Region.Width, Region.Height, AllPlanes, ZPixmap);
    if (!image || XFailed) {
        if (image) {
            XDestroyImage(image);
        }
        return std::nullopt;
    }
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto rowBytes = static_cast<std::size_t>(Region.Width) * image->bits_per_pixel / 8;
    for (unsigned row = 0; row < Region.Height; ++row) {
        const auto* pixels =
            reinterpret_cast<const unsigned char*>(image->data) + row * image->bytes_per_line;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            hash = (hash ^ pixels[i]) * 0x100000001b3ULL;
        }
    }
    XDestroyImage(image);
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return std::string(text);
}

// Waits up to Ms for the server to send something; true if it did.
bool Readable(Display* X, int Ms) {
    if (XPending(X) > 0) {
        return true;
    }
    pollfd descriptor{ConnectionNumber(X), POLLIN, 0};
    return poll(&descriptor, 1, Ms < 0 ? 0 : Ms) > 0 && XPending(X) > 0;
}

// Reads every event that has come; true if one was a damage report.
bool DrainDamage(Display* X, int DamageNotify) {
    bool damaged = false;
    while (XPending(X) > 0) {
        XEvent event;
        XNextEvent(X, &event);
        damaged = damaged || event.type == DamageNotify;
    }
    return damaged;
}

int Usage() {
    std::fputs("usage: frame_watch WINDOW WIDTHxHEIGHT+X+Y CHANGES DEADLINE_MS\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        return Usage();
    }
    const std::optional<long long> window = ParseNumber(argv[1]);
    const std::optional<TRegion> region = ParseRegion(argv[2]);
    const std::optional<long long> changes = ParseNumber(argv[3]);
    const std::optional<long long> deadline = ParseNumber(argv[4]);
    if (!window || !region || !changes || !deadline) {
        return Usage();
    }
    Display* X = XOpenDisplay(nullptr);
    if (!X) {
        std::fputs("frame_watch: cannot open the X display (is DISPLAY set?)\n", stderr);
        return 1;
    }
    XSetErrorHandler(NoteXError);
    int damageBase = 0;
    int errorBase = 0;
    if (!XDamageQueryExtension(X, &damageBase, &errorBase)) {
        std::fputs("frame_watch: the X server has no DAMAGE extension\n", stderr);
        return 1;
    }
    const auto target = static_cast<Window>(*window);
    const Damage damage = XDamageCreate(X, target, XDamageReportRawRectangles);
    XSync(X, False);
    if (XFailed) {
        std::fprintf(stderr, "frame_watch: no window %s\n", argv[1]);
        return 1;
    }
    const int damageNotify = damageBase + XDamageNotify;
    // How long the drawing must rest before a sample, so that no picture is taken half drawn, and
    // how often a sample is taken all the same.
    constexpr int RestMs = 5;
    constexpr int EveryMs = 50;

    const long long start = NowMs();
    std::string last;
    long long seen = -1;
    while (seen < *changes) {
        const long long stamp = NowMs();
        const std::optional<std::string> hash = Hash(X, target, *region);
        if (!hash) {
            std::fprintf(stderr, "frame_watch: cannot read %s of window %s (gone, or off screen)\n",
                         argv[2], argv[1]);
            return 1;
        }
        std::printf("%lld %s\n", stamp, hash->c_str());
        std::fflush(stdout);
        if (*hash != last) {
            ++seen;
            last = *hash;
        }
        if (seen >= *changes || NowMs() - start >= *deadline) {
            break;
        }
        // Until the next damage report or the next sample that is due anyway.
        const long long due = std::min(NowMs() + EveryMs, start + *deadline);
        bool damaged = false;
        while (!damaged && NowMs() < due) {
            damaged = Readable(X, static_cast<int>(due - NowMs())) && DrainDamage(X, damageNotify);
        }
        const long long restless = NowMs() + EveryMs;
        while (damaged && NowMs() < restless && Readable(X, RestMs)) {
            DrainDamage(X, damageNotify);
        }
        if (NowMs() - start >= *deadline) {
            break;
        }
    }
    XDamageDestroy(X, damage);
    XCloseDisplay(X);
    return 0;
}
