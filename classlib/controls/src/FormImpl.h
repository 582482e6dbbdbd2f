#pragma once

// The platform's side of a form: the Qt window that shows it.

#include "Form.h"
#include "FormWidget.h"

#include <memory>

struct TFormImpl {
    explicit TFormImpl(TForm& Form) : widget(std::make_unique<TFormWidget>(Form)) {}

    QWidget* Widget() const { return widget.get(); }
    TWindowFrame& Frame() const { return widget->Frame(); }

    std::unique_ptr<TFormWidget> widget;
    bool shownOnce = false;
};
