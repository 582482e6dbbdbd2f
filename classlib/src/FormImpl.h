#pragma once

// The platform's side of a form: a top-level Qt window whose client area holds the controls.

#include "Form.h"

#include <QPoint>
#include <QSize>
#include <QWidget>
#include <memory>
#include <optional>

class TFormWidget : public QWidget {
public:
    explicit TFormWidget(TForm& Form);

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    TForm& form_;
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
