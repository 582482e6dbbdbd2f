// A form's window on a private X screen, where the test itself plays the part of the window
// manager that announces the frame's extents: the frame of whatever shape it announces is the
// window's, and the outer size stays what the form was given. Around a change of state (maximised,
// full screen, and back) the test also announces the states and gives the sizes, in the orders
// window managers do, and the frame that comes with the change leaves the size it was given.

#include "Form.h"
#include "FormImpl.h"
#include "QtTestSupport.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>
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

    // The window's state as the window manager lists it; none for the normal state.
    void AnnounceState(std::uint32_t Window, const std::vector<const char*>& States) {
        std::vector<xcb_atom_t> atoms;
        for (const char* name : States) {
            atoms.push_back(Atom(name));
        }
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, Window, Atom("_NET_WM_STATE"),
                            XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(atoms.size()),
                            atoms.data());
        Sync();
    }

    // The client area's size the window manager gives, as it does for a change of state.
    void Resize(std::uint32_t Window, int Width, int Height) {
        const std::array<std::uint32_t, 2> size{static_cast<std::uint32_t>(Width),
                                                static_cast<std::uint32_t>(Height)};
        xcb_configure_window(connection_, Window,
                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size.data());
        Sync();
    }

    // A property of no meaning to the window: the client hears of its change after everything
    // done to the window before it.
    void Mark(std::uint32_t Window) {
        const std::uint32_t value = ++marks_;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, Window, Atom(MarkName),
                            XCB_ATOM_CARDINAL, 32, 1, &value);
        Sync();
    }
    static constexpr const char* MarkName = "_QUOLTERA_TEST_MARK";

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
    std::uint32_t marks_ = 0;
};

// Counts the marks that reached the client's own connection, so the test knows the client has
// taken in everything the window manager did before the last one.
class TMarkCounter : public QAbstractNativeEventFilter {
public:
    TMarkCounter(std::uint32_t Window, xcb_atom_t Mark) : window_(Window), mark_(Mark) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TMarkCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    TMarkCounter(const TMarkCounter&) = delete;
    TMarkCounter& operator=(const TMarkCounter&) = delete;

    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) override {
        if (EventType == "xcb_generic_event_t") {
            const auto* event = static_cast<const xcb_generic_event_t*>(Message);
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* notify = static_cast<const xcb_property_notify_event_t*>(Message);
                if (notify->window == window_ && notify->atom == mark_) {
                    ++seen_;
                }
            }
        }
        return false;
    }
    int Seen() const { return seen_; }

private:
    std::uint32_t window_;
    xcb_atom_t mark_;
    int seen_ = 0;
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

// Shows FORM at the layout's outer size, as the program opens its window; whether it came up.
bool ShownAtOuterSize(TForm& Form) {
    Form.SetSize(164, 299);
    Form.Show();
    QWidget& widget = *WidgetOf(Form);
    return WaitUntil([&] { return widget.isVisible() && widget.windowHandle()->isExposed(); });
}

class WindowFrame : public testing::TestWithParam<TFrameCase> {};

TEST_P(WindowFrame, AnnouncedWhileNormal_ClientAreaKeepsTheOuterSize) {
    const TFrameCase& frameCase = GetParam();
    TWindowManagerStandIn windowManager;
    ASSERT_TRUE(windowManager.Connected());
    TForm form(nullptr, "TForm", "");
    QWidget& widget = *WidgetOf(form);
    ASSERT_TRUE(ShownAtOuterSize(form));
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

// What a window manager does around a change of state, one thing at a time, in the order its own
// code does them; and what the form shows once the client has taken each in.
struct TStep {
    enum class TKind { Frame, State, Size } kind;
    TExtents extents{};              // Frame: the frame's extents announced
    std::vector<const char*> states; // State: the states announced, none for the normal one
    int width = 0;                   // Size: the client area given
    int height = 0;
    int clientWidth = 0; // then: the client area, and the outer size the form lays out for
    int clientHeight = 0;
    int outerWidth = 0;
    int outerHeight = 0;
};

TStep Framed(TExtents Extents, int ClientWidth, int ClientHeight, int OuterWidth, int OuterHeight) {
    return {TStep::TKind::Frame, Extents,      {},         0,          0,
            ClientWidth,         ClientHeight, OuterWidth, OuterHeight};
}
TStep Stated(std::vector<const char*> States, int ClientWidth, int ClientHeight, int OuterWidth,
             int OuterHeight) {
    return {TStep::TKind::State, {},           std::move(States), 0,          0,
            ClientWidth,         ClientHeight, OuterWidth,        OuterHeight};
}
TStep Sized(int Width, int Height, int OuterWidth, int OuterHeight) {
    return {TStep::TKind::Size, {}, {}, Width, Height, Width, Height, OuterWidth, OuterHeight};
}

const std::vector<const char*> Maximised{"_NET_WM_STATE_MAXIMIZED_VERT",
                                         "_NET_WM_STATE_MAXIMIZED_HORZ"};
const std::vector<const char*> FullScreen{"_NET_WM_STATE_FULLSCREEN"};
const std::vector<const char*> Normal{};

struct TStateCase {
    const char* name;
    std::vector<TStep> steps; // after the window came framed with a title bar of 37
};

void PrintTo(const TStateCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

class WindowFrameAcrossStates : public testing::TestWithParam<TStateCase> {};

TEST_P(WindowFrameAcrossStates, FrameOfAChangeOfState_LeavesTheWindowManagersSize) {
    TWindowManagerStandIn windowManager;
    ASSERT_TRUE(windowManager.Connected());
    TForm form(nullptr, "TForm", "");
    QWidget& widget = *WidgetOf(form);
    ASSERT_TRUE(ShownAtOuterSize(form));
    const auto window = static_cast<std::uint32_t>(widget.winId());
    TMarkCounter marks(window, windowManager.Atom(TWindowManagerStandIn::MarkName));
    const auto shows = [&](int ClientWidth, int ClientHeight, int OuterWidth, int OuterHeight) {
        return form.ClientWidth() == ClientWidth && form.ClientHeight() == ClientHeight &&
               form.Width() == OuterWidth && form.Height() == OuterHeight;
    };
    windowManager.Announce(window, {0, 0, 37, 0});
    ASSERT_TRUE(WaitUntil([&] { return shows(164, 262, 164, 299); }));

    const std::vector<TStep>& steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TStep& step = steps[i];
        switch (step.kind) {
        case TStep::TKind::Frame:
            windowManager.Announce(window, step.extents);
            break;
        case TStep::TKind::State:
            windowManager.AnnounceState(window, step.states);
            break;
        case TStep::TKind::Size:
            windowManager.Resize(window, step.width, step.height);
            break;
        }
        // A wrong answer to the step is one the client gives as it takes the step in, so it has
        // come by the time the mark after it has (and what the client posted itself meanwhile
        // has run); the right one may come later still.
        const int before = marks.Seen();
        windowManager.Mark(window);
        ASSERT_TRUE(WaitUntil([&] { return marks.Seen() > before; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(WaitUntil([&] {
            return shows(step.clientWidth, step.clientHeight, step.outerWidth, step.outerHeight);
        })) << "step "
            << i + 1 << ": client " << form.ClientWidth() << " x " << form.ClientHeight()
            << ", outer " << form.Width() << " x " << form.Height() << ", expected client "
            << step.clientWidth << " x " << step.clientHeight << ", outer " << step.outerWidth
            << " x " << step.outerHeight;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, WindowFrameAcrossStates,
    testing::Values(
        // The maximised frame drawn while the window is still normal: taken for a new border
        // (nothing tells otherwise yet), until the state announced after it shows whose it is.
        // On restore the state goes first, then the size, then the normal frame: a frame that
        // comes back with the state, around the size the window manager gave.
        TStateCase{"MaximisedFrameBeforeTheState_RestoredStateFirst",
                   {Framed({0, 0, 30, 0}, 164, 269, 164, 299),
                    Stated(Maximised, 164, 269, 164, 299), Sized(1024, 738, 1024, 768),
                    Stated(Normal, 1024, 738, 1024, 768), Sized(164, 262, 164, 292),
                    Framed({0, 0, 37, 0}, 164, 262, 164, 299)}},
        // Full screen's frame of no extents is a frame on the window manager's word: the form
        // lays out for the screen, not for the screen and the old title bar.
        TStateCase{"FullScreenStateThenFrameOfNone",
                   {Stated(FullScreen, 164, 262, 164, 299),
                    Framed({0, 0, 0, 0}, 164, 262, 164, 262), Sized(1024, 768, 1024, 768),
                    Stated(Normal, 1024, 768, 1024, 768), Sized(164, 262, 164, 262),
                    Framed({0, 0, 37, 0}, 164, 262, 164, 299)}},
        TStateCase{"FrameOfNoneThenFullScreenState",
                   {Framed({0, 0, 0, 0}, 164, 299, 164, 299),
                    Stated(FullScreen, 164, 299, 164, 299), Sized(1024, 768, 1024, 768)}}),
    [](const testing::TestParamInfo<TStateCase>& Info) { return std::string(Info.param.name); });

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    // A private X screen of its own, which tests/desktop/desk.py starts around it.
    if (getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr,
                     "no X screen: run it as the build does, under tests/desktop/desk.py\n");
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
