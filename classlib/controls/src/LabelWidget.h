#pragma once

// The Qt side of a label: a QLabel that also reports a click, the left button pressed over it
// and released over it.

#include <QLabel>
#include <functional>

class TLabelWidget : public QLabel {
public:
    TLabelWidget(QWidget* Parent, std::function<void()> Clicked);

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    std::function<void()> clicked_;
    bool pressed_ = false; // the left button went down over the label and is still down
};
