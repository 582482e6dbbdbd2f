#pragma once

// The Qt side of a label: a QLabel that also reports a click, the left button pressed over it
// and released over it. To screen readers it is the label Qt's own would be, and while a click
// does something it offers a press, which does what a click does, for those who use no mouse.
//
// A label whose caption keeps coming back to the same few texts, many times a second, keeps each
// text as shown, its size and its laid-out lines, so that showing a text again neither measures
// nor shapes it: it is drawn from the lines laid out the first time, exactly as QLabel draws it.
// Its size is fixed to its bounds, which only its control sets, so that a new caption does not send
// its form a layout request. A new caption laid out in the same places as the one before it
// repaints only the characters that differ, so the display server gets only the pixels that change.

#include <QFont>
#include <QLabel>
#include <QRegion>
#include <QSize>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QTextLayout;

class TLabelWidget : public QLabel {
public:
    // Clicked runs for each click or press; Clickable says whether it does anything now.
    TLabelWidget(QWidget* Parent, std::function<void()> Clicked, std::function<bool()> Clickable);
    ~TLabelWidget() override;

    // Shows Caption as plain text, each carriage return (or CR LF pair) ending a line.
    void ShowCaption(const std::string& Caption);
    // The size the caption shown takes in the label's font.
    QSize CaptionSize();
    // Moves and sizes the label; its size stays fixed until the next call.
    void Place(const QRect& Bounds);

    bool Clickable() const { return clickable_ && clickable_(); }
    // As a click: what a screen reader's press does.
    void Press();

    // What a screen reader says the press does; empty for the platform's word.
    const QString& PressDescription() const { return pressDescription_; }
    void SetPressDescription(const QString& Description) { pressDescription_ = Description; }

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    // A caption as shown, and what was worked out for it in the label's font.
    struct TCaption {
        QString text;                       // as QLabel shows it: lines end in line feeds
        bool laidOut;                       // drawn from lines of its own, not by QLabel
        std::optional<QSize> size;          // in the label's font
        std::unique_ptr<QTextLayout> lines; // laid out for laidOutFont_ and laidOutRatio_
    };

    TCaption& Known(const std::string& Caption);
    bool DrawnAsLaidOut() const;
    const QTextLayout& LaidOut(TCaption& Caption, const QFont& Font, qreal Ratio);
    std::optional<QRegion> Change(TCaption& Before, TCaption& After);
    std::optional<QRegion> Changed(TCaption& Before, TCaption& After, const QFont& Font,
                                   qreal Ratio);
    void ForgetLines();

    std::map<std::string, TCaption> captions_;
    TCaption* shown_ = nullptr; // the entry of the caption shown, once one was
    // Where the picture changes from one caption to the next, as their lines are laid out now;
    // none for a pair that repaints the whole label.
    std::map<std::pair<const TCaption*, const TCaption*>, std::optional<QRegion>> changes_;
    QFont laidOutFont_;
    qreal laidOutRatio_ = 0;
    std::function<void()> clicked_;
    std::function<bool()> clickable_;
    QString pressDescription_;
    bool pressed_ = false; // the left button went down over the label and is still down
};
