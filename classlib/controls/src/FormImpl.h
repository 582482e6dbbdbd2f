#pragma once

// The platform's side of a form: the Qt window that shows it.

#include "Announcer.h"
#include "Form.h"
#include "FormWidget.h"

#include <functional>
#include <memory>
#include <utility>

struct TFormImpl {
    TFormImpl(std::function<void()> OnResized, std::function<void()> OnClosed,
              TFormWidget::TKeyDown OnKeyDown)
        : widget(std::make_unique<TFormWidget>(std::move(OnResized), std::move(OnClosed),
                                               std::move(OnKeyDown))) {}

    QWidget* Widget() const { return widget.get(); }
    TWindowFrame& Frame() const { return widget->Frame(); }

    std::unique_ptr<TFormWidget> widget;
    bool shownOnce = false;
    // Made with the first announcement; the form's window owns it, as it owns its controls'.
    TAnnouncer* announcer = nullptr;
};

TFormImpl& ImplOf(const TForm& Form);
// The Qt window that shows Form.
inline QWidget* WidgetOf(const TForm& Form) {
    return ImplOf(Form).Widget();
}
