#include "EndSignals.h"

#include "QtTestSupport.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

bool Ignored(int Signal) {
    struct sigaction found = {};
    return sigaction(Signal, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

// Each request to end from outside reaches the program as a call on the GUI thread, and one the
// process was started with ignored (as nohup starts it) stays ignored. A signal left to its
// default would end this test's process, which then fails the case.
TEST(EndSignals, EachSignalCallsBack_OneStartedIgnoredStaysIgnored) {
    for (const int ignored : {0, SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(testing::Message() << "started with signal " << ignored << " ignored");
        for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
            std::signal(signal, signal == ignored ? SIG_IGN : SIG_DFL);
        }
        int ends = 0;
        TEndSignals endSignals([&] { ++ends; });
        endSignals.Install();
        for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
            SCOPED_TRACE(testing::Message() << "signal " << signal);
            const int before = ends;
            if (signal == ignored) {
                EXPECT_TRUE(Ignored(signal))
                    << "taken over though the process was started ignoring it";
                std::raise(signal);
                WaitUntil([] { return false; }, 50ms);
                EXPECT_EQ(ends, before);
            } else {
                std::raise(signal);
                EXPECT_TRUE(WaitUntil([&] { return ends > before; }));
            }
        }
    }
}

} // namespace
