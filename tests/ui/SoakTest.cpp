// The real window left to dance at 20 ms while a restless user types delays, steps the field, goes
// out of range and back and resizes the window at random. QUOLTERA_SOAK_SECONDS sets how long (5 s
// by default; 60 s for the long soak in docs/testing.md); QUOLTERA_SOAK_SEED repeats a run.

#include "Application.h"
#include "ComponentClasses.h"
#include "ControlImpl.h"
#include "Dance.h"
#include "FormImpl.h"
#include "QtTestSupport.h"
#include "quoltera.h"

#include <QApplication>
#include <QLineEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <malloc.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Sanitizers keep freed memory in quarantine and map shadow memory, so resident memory says
// nothing about the program there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool MemoryIsMeaningful = false;
#else
constexpr bool MemoryIsMeaningful = true;
#endif

// The sizes the restless user gives the window: any width, and one of a dozen heights from small
// to large, the window's own among them.
constexpr int MinSide = 80;
constexpr int MaxSide = 700;
constexpr int Heights[] = {80, 120, 150, 200, 299, 350, 420, 480, 550, 598, 650, 700};

// What the program holds: the allocator first gives back what was freed, so that memory freed
// and not yet reused is not counted as growth.
long ResidentKiB() {
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int EnvironmentNumber(const char* Name, int Default) {
    const char* text = std::getenv(Name);
    return text && *text ? std::atoi(text) : Default;
}

TEST(Soak, RestlessUserAt20ms_FramesInOrderNoOverlapFlatMemoryCleanClose) {
    const auto duration = std::chrono::seconds(EnvironmentNumber("QUOLTERA_SOAK_SECONDS", 5));
    const auto warmUp = std::min<Clock::duration>(duration / 4, 10s);
    const unsigned seed = static_cast<unsigned>(
        EnvironmentNumber("QUOLTERA_SOAK_SEED", static_cast<int>(std::random_device()() & 0xFFFF)));
    RecordProperty("seed", static_cast<int>(seed));
    std::printf("seed %u (QUOLTERA_SOAK_SEED repeats it)\n", seed);
    std::mt19937 random(seed);
    const auto between = [&](int Low, int High) {
        return std::uniform_int_distribution<int>(Low, High)(random);
    };

    RegisterComponentClasses(Application->Classes());
    Application->CreateForm(Form1);
    ASSERT_NE(Form1, nullptr);
    TForm1& form = *Form1;

    // Every handler, wrapped: which thread runs it, whether another one is still running, and
    // the picture each tick leaves.
    const std::thread::id guiThread = std::this_thread::get_id();
    int running = 0;
    int overlaps = 0;
    int offThread = 0;
    bool closed = false;
    int afterClose = 0;
    std::vector<std::string> shown;
    const auto watch = [&](TNotifyEvent& Event, bool Tick) {
        Event = [&, handler = Event, Tick](TObject* Sender) {
            overlaps += running > 0;
            offThread += std::this_thread::get_id() != guiThread;
            afterClose += closed;
            ++running;
            handler(Sender);
            --running;
            if (Tick) {
                shown.push_back(form.Label1->Caption());
            }
        };
    };
    watch(form.ThreadedTimer1->OnTimer, true);
    watch(form.SpinEdit1->OnChange, false);
    watch(form.OnResize, false);

    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(form)));
    auto* field = WidgetOf(*form.SpinEdit1)->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return field->hasFocus(); }));
    const auto type = [&](const char* Text) {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, Text);
    };
    type("20");

    // What the restless user does, one thing at a time, each followed by a moment of dance.
    const std::vector<std::function<void()>> actions = {
        [&] { type("20"); },
        [&] { type("30"); },
        [&] { QTest::keyClick(field, Qt::Key_Up); },
        [&] { QTest::keyClick(field, Qt::Key_Down); },
        // Below the range while typing, then back.
        [&] { type("5"); },
        // No ticks at 0, a wait of about 49 days at -5: the dance pauses until the next delay.
        [&] { type("0"); },
        [&] { type("-5"); },
        // Above the range, then the program's own write brings it back.
        [&] { form.SpinEdit1->SetValue(99999); },
        [&] { form.SpinEdit1->SetValue(20); },
        [&] {
            form.SetSize(between(MinSide, MaxSide),
                         Heights[static_cast<std::size_t>(
                             between(0, static_cast<int>(std::size(Heights)) - 1))]);
        },
        [&] { form.SetSize(164, 299); },
    };

    // Warm-up: the window takes each height the soak may give it and shows each frame there, and
    // ends at the largest size, whose pixels it keeps a buffer of. Each height gives the fonts a
    // size of their own, and the text layer keeps what it made for each; so its caches and the
    // window's buffer are as big as the soak makes them before the memory is first read. (With
    // any height at all, new font sizes would keep coming and the caches growing up to their own
    // limit, which says nothing about the program.) The captions set here are not the dance's:
    // the ticks record the caption they set themselves.
    for (const int height : Heights) {
        form.SetSize(164, height);
        for (int frame = 1; frame <= FrameCount; ++frame) {
            form.Label1->SetCaption(FrameText(frame));
            QApplication::processEvents();
        }
    }
    // The style keeps a picture of the delay field for each size it is drawn at, up to the limit
    // of the platform's picture cache (10 MB); every width gives the field a size of its own. So
    // the warm-up fills that cache to its limit, where it stays.
    for (int width = MinSide; width <= MaxSide; width += 2) {
        form.SetSize(width, MaxSide);
        QApplication::processEvents();
    }
    form.SetSize(164, 299);

    const auto start = Clock::now();
    long warmKiB = 0;
    bool warm = false;
    while (Clock::now() - start < duration) {
        actions[static_cast<std::size_t>(between(0, static_cast<int>(actions.size()) - 1))]();
        // Mostly back to 20 ms at once, so that the dance goes on between the pauses.
        if (between(0, 2) > 0) {
            type("20");
        }
        QTest::qWait(between(0, 120));
        if (!warm && Clock::now() - start >= warmUp) {
            warm = true;
            warmKiB = ResidentKiB();
        }
    }
    type("20");
    const std::size_t before = shown.size();
    ASSERT_TRUE(WaitUntil([&] { return shown.size() >= before + 3; }));
    const long endKiB = ResidentKiB();

    form.Close();
    closed = true;
    Form1->Free();
    Form1 = nullptr;
    QTest::qWait(50);

    RecordProperty("frames", static_cast<int>(shown.size()));
    RecordProperty("rss_warm_kib", static_cast<int>(warmKiB));
    RecordProperty("rss_end_kib", static_cast<int>(endKiB));
    std::printf("%zu frames in %lld s; resident memory %ld KiB after warm-up, %ld KiB at the end\n",
                shown.size(), static_cast<long long>(duration.count()), warmKiB, endKiB);

    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(offThread, 0);
    EXPECT_EQ(afterClose, 0);
    EXPECT_GE(shown.size(), 20u) << "the figure hardly danced";
    for (std::size_t k = 0; k < shown.size(); ++k) {
        ASSERT_EQ(shown[k], FrameText(static_cast<int>(k % 16) + 1))
            << "tick " << k + 1 << " of " << shown.size() << " (seed " << seed << ")";
    }
    if (MemoryIsMeaningful) {
        EXPECT_LE(endKiB - warmKiB, 2048)
            << "resident memory grew after warm-up (seed " << seed << ")";
    }
}

} // namespace
