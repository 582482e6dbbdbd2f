#pragma once

// The platform's side of a form: a top-level Qt window whose client area holds the controls.

#include "Form.h"

#include <QAbstractNativeEventFilter>
#include <QPoint>
#include <QSize>
#include <QWidget>
#include <memory>
#include <optional>

// The window manager frames the window at a moment of its choosing, and may change the frame
// later. Each event that can come with that is a moment to look at the frame again: the window's
// move, resize, exposure, activation and state change, and a change of one of its X properties,
// among which the frame's extents.
class TFormWidget : public QWidget, public QAbstractNativeEventFilter {
public:
    explicit TFormWidget(TForm& Form);
    ~TFormWidget() override;

    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr* Result) override;

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    TForm& form_;
    QWindow* watchedWindow_ = nullptr;
};

struct TFormImpl {
    explicit TFormImpl(TForm& Form);

    QWidget* Widget() const { return widget.get(); }

    // The window manager's frame around the client area; empty until the window is framed.
    QSize Frame() const { return frame; }

    // Called on the window's events: notices when the frame becomes known and then sizes the
    // client area so that the outer size stays what the program asked for. True when that
    // changed the client area's size, whose resize event is then still to come.
    bool UpdateFrame();

    std::unique_ptr<TFormWidget> widget;
    QSize frame{0, 0};
    std::optional<QPoint> placeFrameAt; // where the frame goes once it is known
    QSize minimumOuter;
    bool shownOnce = false;
};
