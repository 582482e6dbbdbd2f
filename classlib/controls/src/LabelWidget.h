#pragma once

// The Qt side of a label: a QLabel that also reports a click, the left button pressed over it
// and released over it. To screen readers it is the label Qt's own would be, and while a click
// does something it offers a press, which does what a click does, for those who use no mouse.

#include <QLabel>
#include <functional>

class TLabelWidget : public QLabel {
public:
    // Clicked runs for each click or press; Clickable says whether it does anything now.
    TLabelWidget(QWidget* Parent, std::function<void()> Clicked, std::function<bool()> Clickable);

    bool Clickable() const { return clickable_ && clickable_(); }
    // As a click: what a screen reader's press does.
    void Press();

    // What a screen reader says the press does; empty for the platform's word.
    const QString& PressDescription() const { return pressDescription_; }
    void SetPressDescription(const QString& Description) { pressDescription_ = Description; }

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    std::function<void()> clicked_;
    std::function<bool()> clickable_;
    QString pressDescription_;
    bool pressed_ = false; // the left button went down over the label and is still down
};
