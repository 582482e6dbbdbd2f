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

// The widget a control owned by Owner sits in: the form's client area when Owner is a form,
// otherwise none (the control then is a window of its own, which only tests make).
QWidget* ParentWidgetFor(TComponent* Owner);
