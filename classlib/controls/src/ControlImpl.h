#pragma once

// The platform's side of a control: the Qt widget that shows it.

#include "Control.h"

#include <QWidget>
#include <memory>

struct TControlImpl {
    explicit TControlImpl(std::unique_ptr<QWidget> AWidget) : widget(std::move(AWidget)) {}
    virtual ~TControlImpl() = default;

    QWidget* Widget() const { return widget.get(); }

    std::unique_ptr<QWidget> widget;
};

TControlImpl& ImplOf(const TControl& Control);
// The Qt widget that shows Control.
inline QWidget* WidgetOf(const TControl& Control) {
    return ImplOf(Control).Widget();
}

// A control's bounds as a widget can take them: at most Qt's largest widget size each way, and
// no edge beyond it either side of the form, so that a layout's extreme values (an int's limits)
// are held at those limits instead of overflowing Qt's rectangle arithmetic.
QRect WidgetBounds(int ALeft, int ATop, int AWidth, int AHeight);

// The widget a control owned by Owner sits in: the form's client area when Owner is a form,
// otherwise none (the control then is a window of its own, which only tests make).
QWidget* ParentWidgetFor(TComponent* Owner);
