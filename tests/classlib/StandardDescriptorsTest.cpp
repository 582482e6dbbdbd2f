// The standard descriptors a process may be started without, taken before anything else opens a
// descriptor. Each case runs in a child of its own, which closes what the case names and reports
// by its exit status.

#include "StandardDescriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct TDescriptorCase {
    const char* name;
    bool closed[3];
    const char* null;
};

std::ostream& operator<<(std::ostream& Out, const TDescriptorCase& Case) {
    return Out << Case.name;
}

const TDescriptorCase DescriptorCases[] = {
    {"ErrorClosed_OpenedOnNull", {false, false, true}, "/dev/null"},
    {"OutputAndErrorClosed_BothOnNull", {false, true, true}, "/dev/null"},
    {"AllThreeClosed_AllOnNull", {true, true, true}, "/dev/null"},
    {"InputAndErrorClosed_OutputLeftAlone", {true, false, true}, "/dev/null"},
    {"NoneClosed_NoneTouched", {false, false, false}, "/dev/null"},
    {"NoNullDevice_TheNumbersAreTakenStill", {true, true, true}, "/no/such/device"},
};

class StandardDescriptors : public testing::TestWithParam<TDescriptorCase> {};

bool SameFile(const struct stat& A, const struct stat& B) {
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// Runs in the child, between fork and _exit: nothing but system calls. The status's bits tell
// which check failed.
[[noreturn]] void CheckInChild(const TDescriptorCase& Case, const struct stat (&Before)[3]) {
    for (int fd = 0; fd <= 2; ++fd) {
        if (Case.closed[fd]) {
            close(fd);
        }
    }
    OpenClosedStandardDescriptors(Case.null);
    struct stat null = {};
    const bool nullThere = stat(Case.null, &null) == 0;
    struct stat root = {};
    stat("/", &root);
    int failed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat now = {};
        if (fstat(fd, &now) != 0) {
            failed |= 1 << fd; // still closed
        } else if (!Case.closed[fd] && !SameFile(now, Before[fd])) {
            failed |= 8 << fd; // an open one was replaced
        } else if (Case.closed[fd] && !SameFile(now, nullThere ? null : root)) {
            failed |= 8 << fd; // opened on something else
        } else if (fcntl(fd, F_GETFD) & FD_CLOEXEC) {
            failed |= 64; // a program it starts would find it closed again
        }
    }
    // A descriptor opened now gets the first number past the three.
    const int next = open("/", O_RDONLY);
    if (next != 3) {
        failed |= 128;
    }
    _exit(failed);
}

TEST_P(StandardDescriptors, EachClosedOneTakenAndTheOpenOnesKept) {
    const TDescriptorCase& param = GetParam();
    struct stat before[3] = {};
    for (int fd = 0; fd <= 2; ++fd) {
        ASSERT_EQ(fstat(fd, &before[fd]), 0) << "the test runs with " << fd << " open";
    }
    // The child starts with nothing open past 2, as a program does.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int fd = 3; fd < 1024; ++fd) {
            close(fd);
        }
        CheckInChild(param, before);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int failed = WEXITSTATUS(status);
    for (int fd = 0; fd <= 2; ++fd) {
        EXPECT_FALSE(failed & (1 << fd)) << fd << " is still closed";
        EXPECT_FALSE(failed & (8 << fd)) << fd << " is not what it should be";
    }
    EXPECT_FALSE(failed & 64) << "a descriptor closes on exec";
    EXPECT_FALSE(failed & 128) << "the next descriptor opened is not 3";
}

INSTANTIATE_TEST_SUITE_P(Cases, StandardDescriptors, testing::ValuesIn(DescriptorCases),
                         [](const auto& Info) { return std::string(Info.param.name); });

} // namespace
