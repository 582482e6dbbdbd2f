// The platform's start and the platform's end as the process meets them: the messages held
// while the platform starts, the line a start that fails ends with, the font thread beside the
// start, and the end when a Wayland compositor goes away. What ends the process is run in a
// child of its own (a death test); no platform exists in this program but the one a test makes.

#include "PlatformStart.h"

#include "PlatformLine.h"
#include "PlatformStartSeam.h"

#include <QLoggingCategory>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(startCategory, "quoltera.test.start")

const char* const LossWords = "The Wayland connection broke. Did the Wayland compositor die?";

int argc = 1;
char* argv[] = {program_invocation_name, nullptr};

// What reached the handler that was in place before: each message with where it came from.
struct TSeen {
    QtMsgType type;
    std::string category, text;
    bool whileStarting;

    bool operator==(const TSeen&) const = default;
    friend void PrintTo(const TSeen& Seen, std::ostream* Out) {
        *Out << Seen.type << " " << Seen.category << " '" << Seen.text << "'"
             << (Seen.whileStarting ? " while starting" : "");
    }
};
std::mutex seenMutex;
std::vector<TSeen> seen;
std::atomic<bool> starting = false;

void Record(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    const std::lock_guard lock(seenMutex);
    seen.push_back({Type, Context.category ? Context.category : "", Text.toStdString(), starting});
}

class PlatformStart : public testing::Test {
protected:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        seen.clear();
        before_ = qInstallMessageHandler(Record);
    }
    void TearDown() override { qInstallMessageHandler(before_); }

    // Ours, among what was seen.
    static std::vector<TSeen> Ours(const std::vector<std::string>& Texts) {
        std::vector<TSeen> ours;
        const std::lock_guard lock(seenMutex);
        for (const TSeen& message : seen) {
            if (std::find(Texts.begin(), Texts.end(), message.text) != Texts.end()) {
                ours.push_back(message);
            }
        }
        return ours;
    }

private:
    QtMessageHandler before_ = nullptr;
};

TEST_F(PlatformStart, HeldMessages_PassedOnOnceStartedInTheirOrderWithTheirTypes) {
    const auto platform = StartPlatform(
        argc, argv,
        [](int& Argc, char** Argv) {
            starting = true;
            qDebug("one");
            qCWarning(startCategory, "two");
            // The platform's own threads say things too.
            std::thread([] { qCritical("three, from another thread"); }).join();
            qInfo("four");
            auto made = std::make_unique<QApplication>(Argc, Argv);
            starting = false;
            return made;
        },
        [] {});
    ASSERT_NE(platform, nullptr);
    EXPECT_THAT(
        Ours({"one", "two", "three, from another thread", "four"}),
        testing::ElementsAre(TSeen{QtDebugMsg, "default", "one", false},
                             TSeen{QtWarningMsg, "quoltera.test.start", "two", false},
                             TSeen{QtCriticalMsg, "default", "three, from another thread", false},
                             TSeen{QtInfoMsg, "default", "four", false}));
}

TEST_F(PlatformStart, FontsThread_EndedBeforeTheStartReturns) {
    std::atomic<bool> made = false;
    std::atomic<bool> read = false;
    const auto platform = StartPlatform(
        argc, argv,
        [&](int& Argc, char** Argv) {
            auto application = std::make_unique<QApplication>(Argc, Argv);
            made = true;
            return application;
        },
        // It ends only well after the platform is made.
        [&] {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!made && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(1ms);
            }
            std::this_thread::sleep_for(100ms);
            read = true;
        });
    EXPECT_TRUE(read) << "the start returned with the font thread still running";
}

// ---- what ends the process ------------------------------------------------------------------

class PlatformEndDeathTest : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        unsetenv("QT_MESSAGE_PATTERN");
    }
};

std::string Line(const std::string& Text) {
    return std::string(program_invocation_short_name) + ": " + Text + "\n";
}

void PrintWithType(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    std::fprintf(stderr, "%d %s: %s\n", Type, Context.category ? Context.category : "",
                 Text.toLocal8Bit().constData());
}

struct TPassedCase {
    const char* name;
    bool onWayland;
    QtMsgType type;
    const char* text;
};

std::ostream& operator<<(std::ostream& Out, const TPassedCase& Case) {
    return Out << Case.name;
}

// Messages that do not tell of the compositor's loss go on as before, and the process runs on.
const TPassedCase PassedCases[] = {
    {"OtherWordsOnWayland", true, QtWarningMsg, "The Wayland compositor is slow"},
    {"DebugOnWayland", true, QtDebugMsg, LossWords},
    {"InfoOnWayland", true, QtInfoMsg, LossWords},
    {"WarningOffWayland", false, QtWarningMsg, LossWords},
};

class LostCompositorWatchDeathTest : public PlatformEndDeathTest,
                                     public testing::WithParamInterface<TPassedCase> {};

TEST_P(LostCompositorWatchDeathTest, PassedOnAndTheProcessRunsOn) {
    const TPassedCase& param = GetParam();
    EXPECT_EXIT(
        {
            qInstallMessageHandler(PrintWithType);
            WatchForLostCompositor(param.onWayland);
            const QMessageLogContext context("file.cpp", 7, "function", "quoltera.test");
            qt_message_output(param.type, context, param.text);
            StopWatchingForLostCompositor();
            qWarning("after");
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        testing::StrEq(std::to_string(param.type) + " quoltera.test: " + param.text + "\n" +
                       std::to_string(QtWarningMsg) + " default: after\n"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LostCompositorWatchDeathTest, testing::ValuesIn(PassedCases),
                         [](const auto& Info) { return std::string(Info.param.name); });

TEST_F(PlatformEndDeathTest, NoDisplay_QtsWordsDroppedOneLineExitOne) {
    EXPECT_EXIT(
        {
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
                unsetenv(name);
            }
            StartPlatform(argc, argv);
        },
        testing::ExitedWithCode(1), testing::StrEq(Line(NoPlatformLine("", {}))));
}

TEST_F(PlatformEndDeathTest, NoPlatformOfTheNameAsked_TheLineNamesThoseThereAre) {
    EXPECT_EXIT(
        {
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            unsetenv("DISPLAY");
            StartPlatform(argc, argv);
        },
        testing::ExitedWithCode(1),
        testing::MatchesRegex(Line("QT_QPA_PLATFORM is \"xcb\", and no platform it names could "
                                   "start; the platforms available are [^\n]*offscreen[^\n]*")));
}

TEST_F(PlatformEndDeathTest, CompositorLost_ThePlatformsWordsThenTheProgramsLineLast) {
    EXPECT_EXIT(
        {
            qInstallMessageHandler(nullptr);
            WatchForLostCompositor(true);
            qWarning("%s", LossWords);
        },
        testing::ExitedWithCode(1),
        testing::StrEq(std::string(LossWords) + "\n" +
                       Line("the connection to the display server broke; the window is gone")));
}

// Two of the platform's threads report the loss at once: the second comes in while the first is
// between its words and the end, and is given the time to say its own there if anything let it.
std::atomic<int> lossEntered = 0;
std::atomic<int> lossPassedOn = 0;

void HoldTheFirstAtItsEnd(PlatformStartSeam::TLossStep Step) {
    if (Step == PlatformStartSeam::TLossStep::Entered) {
        ++lossEntered;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (lossEntered < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    const auto grace = std::chrono::steady_clock::now() + 500ms;
    while (lossPassedOn < 2 && std::chrono::steady_clock::now() < grace) {
        std::this_thread::sleep_for(1ms);
    }
}

// Counted once it is out, so that a thread held for it never ends the process half-way through.
void CountAndPrint(QtMsgType, const QMessageLogContext&, const QString& Text) {
    std::fprintf(stderr, "%s\n", Text.toLocal8Bit().constData());
    std::fflush(stderr);
    ++lossPassedOn;
}

TEST_F(PlatformEndDeathTest, CompositorLostSeenByTwoThreadsAtOnce_ItsWordsOnceTheLineOnceLast) {
    EXPECT_EXIT(
        {
            qInstallMessageHandler(CountAndPrint);
            WatchForLostCompositor(true);
            PlatformStartSeam::SetLossHook(HoldTheFirstAtItsEnd);
            std::thread first([] { qWarning("%s", LossWords); });
            std::thread second([] { qWarning("%s", LossWords); });
            first.join();
            second.join();
        },
        testing::ExitedWithCode(1),
        testing::StrEq(std::string(LossWords) + "\n" +
                       Line("the connection to the display server broke; the window is gone")));
}

} // namespace
