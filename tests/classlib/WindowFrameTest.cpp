// A form's window on a private X screen, where the test itself plays the part of the window
// manager that announces the frame's extents: the frame of whatever shape it announces is the
// window's, and the outer size stays what the form was given.

#include "Form.h"
#include "FormImpl.h"
#include "QtTestSupport.h"

#include <QApplication>
#include <QWidget>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using TExtents = std::array<std::uint32_t, 4>; // left, right, top, bottom

// The window manager's side: its own connection to the server, as a window manager has.
class TWindowManagerStandIn {
public:
    TWindowManagerStandIn() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~TWindowManagerStandIn() { xcb_disconnect(connection_); }
    TWindowManagerStandIn(const TWindowManagerStandIn&) = delete;
    TWindowManagerStandIn& operator=(const TWindowManagerStandIn&) = delete;

    bool Connected() const { return xcb_connection_has_error(connection_) == 0; }

    xcb_atom_t Atom(const char* Name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(Name)), Name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    // What a window manager lists on the root window as the hints it keeps.
    void Support(const std::vector<const char*>& Names) {
        std::vector<xcb_atom_t> atoms;
        for (const char* name : Names) {
            atoms.push_back(Atom(name));
        }
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, Root(), Atom("_NET_SUPPORTED"),
                            XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(atoms.size()),
                            atoms.data());
        Sync();
    }

    void Announce(std::uint32_t Window, const TExtents& Extents) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, Window, Atom("_NET_FRAME_EXTENTS"),
                            XCB_ATOM_CARDINAL, 32, 4, Extents.data());
        Sync();
    }

private:
    xcb_window_t Root() const {
        return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    // A round trip, so that the change has reached the server before the test goes on.
    void Sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t* connection_;
};

struct TFrameCase {
    const char* name;
    std::vector<TExtents> announced; // in turn, the window in the normal state all along
    int clientWidth;                 // the client area after the last one
    int clientHeight;
};

void PrintTo(const TFrameCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

class WindowFrame : public testing::TestWithParam<TFrameCase> {};

TEST_P(WindowFrame, AnnouncedWhileNormal_ClientAreaKeepsTheOuterSize) {
    const TFrameCase& frameCase = GetParam();
    TWindowManagerStandIn windowManager;
    ASSERT_TRUE(windowManager.Connected());
    TForm form(nullptr, "TForm", "");
    form.SetSize(164, 299);
    form.Show();
    QWidget& widget = *WidgetOf(form);
    ASSERT_TRUE(
        WaitUntil([&] { return widget.isVisible() && widget.windowHandle()->isExposed(); }));
    const auto window = static_cast<std::uint32_t>(widget.winId());
    for (std::size_t i = 0; i < frameCase.announced.size(); ++i) {
        const TExtents& sides = frameCase.announced[i];
        windowManager.Announce(window, sides);
        const int frameWidth = static_cast<int>(sides[0] + sides[1]);
        const int frameHeight = static_cast<int>(sides[2] + sides[3]);
        // The platform hears of the new client size from the server in its own time, and only
        // then draws the frame around it.
        EXPECT_TRUE(WaitUntil([&] {
            return form.ClientWidth() == 164 - frameWidth &&
                   form.ClientHeight() == 299 - frameHeight &&
                   widget.frameGeometry().size() == QSize(164, 299);
        })) << "frame "
            << i + 1 << " (" << sides[0] << ", " << sides[1] << ", " << sides[2] << ", " << sides[3]
            << "): client " << form.ClientWidth() << " x " << form.ClientHeight() << ", outer "
            << widget.frameGeometry().width() << " x " << widget.frameGeometry().height();
    }
    EXPECT_EQ(form.ClientWidth(), frameCase.clientWidth);
    EXPECT_EQ(form.ClientHeight(), frameCase.clientHeight);
    EXPECT_EQ(form.Width(), 164);
    EXPECT_EQ(form.Height(), 299);
    EXPECT_EQ(widget.frameGeometry().size(), QSize(164, 299));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, WindowFrame,
    testing::Values(
        // What GNOME's and KDE's window managers draw: a title bar and nothing else.
        TFrameCase{"TitleBarAlone", {{0, 0, 37, 0}}, 164, 262},
        TFrameCase{"TitleBarThenATallerOne", {{0, 0, 37, 0}, {0, 0, 41, 0}}, 164, 258},
        TFrameCase{"SideBordersAlone", {{4, 4, 0, 0}}, 156, 299},
        TFrameCase{"BottomEdgeAlone", {{0, 0, 0, 5}}, 164, 294},
        TFrameCase{"LeftBorderAlone", {{3, 0, 0, 0}}, 161, 299},
        TFrameCase{"AllFourSides", {{1, 1, 20, 5}}, 162, 274},
        // The window manager's word that the frame has gone: the client area is the whole.
        TFrameCase{"TitleBarThenNone", {{0, 0, 37, 0}, {0, 0, 0, 0}}, 164, 299},
        TFrameCase{"NoneAtAll", {{0, 0, 0, 0}}, 164, 299}),
    [](const testing::TestParamInfo<TFrameCase>& Info) { return std::string(Info.param.name); });

// A private X server on a display number it picks itself, for this process's lifetime.
class TPrivateScreen {
public:
    bool Start() {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(pipeFds[0]);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            const std::string fd = std::to_string(pipeFds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset",
                   "-screen", "0", "1024x768x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        if (pid_ < 0) {
            close(pipeFds[0]);
            return false;
        }
        // The server writes its number once it listens, and closes the pipe unwritten if it fails.
        std::string number;
        pollfd readable{pipeFds[0], POLLIN, 0};
        char c = 0;
        while (poll(&readable, 1, 20000) == 1 && read(pipeFds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(pipeFds[0]);
        if (number.empty()) {
            return false;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
    ~TPrivateScreen() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }

private:
    pid_t pid_ = -1;
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    TPrivateScreen screen;
    if (!screen.Start()) {
        std::fprintf(stderr, "cannot start Xvfb (Debian package xvfb)\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    {
        // Listed before the platform starts, which reads the list once as it connects.
        TWindowManagerStandIn windowManager;
        if (!windowManager.Connected()) {
            std::fprintf(stderr, "cannot connect to the private X screen\n");
            return 1;
        }
        windowManager.Support({"_NET_FRAME_EXTENTS", "_NET_WM_STATE"});
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
