// Cases that end in every way a case can end, for the test of gtest_batch.py: it must report each
// as it ended, and run every case even when one takes the process down with it.

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(Probe, Passes) {}

TEST(Probe, Fails) {
    ADD_FAILURE() << "a failure planted in the probe";
}

TEST(Probe, Skips) {
    GTEST_SKIP() << "skipped on purpose";
}

TEST(Probe, AbortsTheProcess) {
    std::abort();
}

TEST(Probe, Hangs) {
    std::this_thread::sleep_for(std::chrono::minutes(10));
}

TEST(Probe, PassesAfterTheProcessWentDown) {}

// As LeakSanitizer's report does when the process ends: every case passed, the process fails.
TEST(Probe, FailsTheProcessAsItEnds) {
    std::atexit([] { _exit(3); });
}

} // namespace
