#include "LabelWidget.h"

#include <QMouseEvent>

TLabelWidget::TLabelWidget(QWidget* Parent, std::function<void()> Clicked)
    : QLabel(Parent), clicked_(std::move(Clicked)) {}

void TLabelWidget::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(Event);
        return;
    }
    // Taken, so that the press does not pass on to the window under the label.
    Event->accept();
    pressed_ = true;
}

void TLabelWidget::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || !pressed_) {
        QLabel::mouseReleaseEvent(Event);
        return;
    }
    Event->accept();
    pressed_ = false;
    // A button slid off the label before it came up is no click, as on a push button.
    if (rect().contains(Event->position().toPoint()) && clicked_) {
        clicked_(); // last: a handler may do anything, even free the label
    }
}
