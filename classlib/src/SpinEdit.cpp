#include "SpinEdit.h"

#include "Beep.h"
#include "ControlImpl.h"
#include "LayoutProperties.h"
#include "SpinText.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QResizeEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>

namespace {

constexpr int RepeatDelayMs = 400;
constexpr int RepeatIntervalMs = 100;

std::u16string_view View(const QString& Text) {
    return {reinterpret_cast<const char16_t*>(Text.utf16()), static_cast<std::size_t>(Text.size())};
}

// Keys that come with no text (arrows, Home, Delete, Tab, ...) are not typing and are left
// alone; so are shortcuts such as Ctrl+C, whose text is a letter on some platforms.
bool IsRefusedKey(const QKeyEvent& Event) {
    const QString text = Event.text();
    return FilterSpinKey(View(text), Event.key() == Qt::Key_Return || Event.key() == Qt::Key_Enter,
                         Event.modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier |
                                                        Qt::MetaModifier),
                         View(QLocale().decimalPoint())) == TSpinKey::Refused;
}

// The text field. It hands the keys it does not type itself, and its loss of the focus, to
// whoever set the callbacks.
class TSpinField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    std::function<void(int Direction)> OnStepKey;
    std::function<void()> OnExit;

protected:
    void keyPressEvent(QKeyEvent* Event) override {
        if (Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down) {
            Event->accept();
            if (OnStepKey) {
                OnStepKey(Event->key() == Qt::Key_Up ? 1 : -1);
            }
            return;
        }
        if (IsRefusedKey(*Event)) {
            // Accepted, so that Enter does not reach a default button either.
            Event->accept();
            Beep();
            return;
        }
        QLineEdit::keyPressEvent(Event);
    }

    void focusOutEvent(QFocusEvent* Event) override {
        QLineEdit::focusOutEvent(Event);
        // The field's own context menu takes the focus for a moment; the user has not left.
        if (Event->reason() != Qt::PopupFocusReason && OnExit) {
            OnExit();
        }
    }
};

// The field with its two arrow buttons laid over its right edge, inside its frame.
class TSpinWidget : public QWidget {
public:
    explicit TSpinWidget(QWidget* Parent)
        : QWidget(Parent), field(new TSpinField(this)), up(new QToolButton(this)),
          down(new QToolButton(this)) {
        field->setText(QStringLiteral("0"));
        for (QToolButton* button : {up, down}) {
            button->setFocusPolicy(Qt::NoFocus);
            // Not the button's own auto-repeat: its coarse timer may fire a little early.
            button->setAutoRepeat(false);
        }
        up->setObjectName(QStringLiteral("UpButton"));
        up->setArrowType(Qt::UpArrow);
        down->setObjectName(QStringLiteral("DownButton"));
        down->setArrowType(Qt::DownArrow);
        setFocusPolicy(field->focusPolicy());
        setFocusProxy(field);
        LayOut();
    }

    TSpinField* const field;
    QToolButton* const up;
    QToolButton* const down;

protected:
    void resizeEvent(QResizeEvent* Event) override {
        QWidget::resizeEvent(Event);
        LayOut();
    }

private:
    void LayOut() {
        const int w = width();
        const int h = height();
        field->setGeometry(0, 0, w, h);
        const int frame =
            std::min(field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field),
                     std::min(w, h) / 4);
        const int innerHeight = std::max(0, h - 2 * frame);
        // About 0.7 of the height, but never so thin that the arrow cannot be hit.
        const int buttonWidth = std::min(std::max((h * 7 + 5) / 10, 8), std::max(0, w - 2 * frame));
        const int upHeight = innerHeight / 2;
        const int x = w - frame - buttonWidth;
        up->setGeometry(x, frame, buttonWidth, upHeight);
        down->setGeometry(x, frame + upHeight, buttonWidth, innerHeight - upHeight);
        field->setTextMargins(0, 0, buttonWidth, 0);
    }
};

} // namespace

// The Qt side of a spin edit. Its widgets may outlive the TSpinEdit by a moment (the field can
// lose the focus while it is being destroyed), so every call back goes through `spin`, which
// the TSpinEdit clears when it goes.
struct TSpinEditImpl : TControlImpl {
    explicit TSpinEditImpl(QWidget* Parent)
        : TControlImpl(std::make_unique<TSpinWidget>(Parent)),
          field(static_cast<TSpinWidget*>(Widget())->field),
          up(static_cast<TSpinWidget*>(Widget())->up),
          down(static_cast<TSpinWidget*>(Widget())->down) {
        repeat.setTimerType(Qt::PreciseTimer);
    }

    ~TSpinEditImpl() override {
        spin = nullptr;
        repeat.stop();
        widget.reset(); // while the members that its signals reach still exist
    }

    void Attach(TSpinEdit& Spin) {
        spin = &Spin;
        field->OnStepKey = [this](int Direction) {
            if (spin) {
                spin->Step(Direction);
            }
        };
        field->OnExit = [this] {
            if (spin) {
                spin->CheckBoundsOnExit();
            }
        };
        QObject::connect(field, &QLineEdit::textChanged, [this] {
            if (spin) {
                spin->TextChanged();
            }
        });
        QObject::connect(up, &QAbstractButton::pressed, [this] { Press(1); });
        QObject::connect(down, &QAbstractButton::pressed, [this] { Press(-1); });
        QObject::connect(up, &QAbstractButton::released, [this] { repeat.stop(); });
        QObject::connect(down, &QAbstractButton::released, [this] { repeat.stop(); });
        QObject::connect(&repeat, &QTimer::timeout, [this] { Repeat(); });
    }

    // A press steps at once; held, the button steps again after the delay, then at every
    // interval.
    void Press(int Direction) {
        repeatDirection = Direction;
        repeat.start(RepeatDelayMs);
        if (spin) {
            spin->Step(Direction);
        }
    }

    void Repeat() {
        if (!up->isDown() && !down->isDown()) {
            repeat.stop();
            return;
        }
        if (repeat.interval() != RepeatIntervalMs) {
            repeat.start(RepeatIntervalMs);
        }
        if (spin) {
            spin->Step(repeatDirection);
        }
    }

    TSpinEdit* spin = nullptr;
    TSpinField* const field;
    QToolButton* const up;
    QToolButton* const down;
    QTimer repeat;
    int repeatDirection = 1;
};

namespace {

TSpinEditImpl& SpinImpl(const TSpinEdit& Spin) {
    return static_cast<TSpinEditImpl&>(Spin.Impl());
}

} // namespace

TSpinEdit::TSpinEdit(TComponent* AOwner)
    : TControl(AOwner, std::make_unique<TSpinEditImpl>(ParentWidgetFor(AOwner))) {
    SpinImpl(*this).Attach(*this);
}

int TSpinEdit::Value() const {
    return ReadSpinInteger(View(SpinImpl(*this).field->text())).value_or(minValue_);
}

void TSpinEdit::SetMinValue(int AMinValue) {
    minValue_ = AMinValue;
    BoundShownValue();
}

void TSpinEdit::SetMaxValue(int AMaxValue) {
    maxValue_ = AMaxValue;
    BoundShownValue();
}

void TSpinEdit::BoundShownValue() {
    const int value = Value();
    if (BoundSpinValue(value, minValue_, maxValue_) != value) {
        SetValue(value);
    }
}

void TSpinEdit::SetValue(int AValue) {
    SetText(std::to_string(BoundSpinValue(AValue, minValue_, maxValue_)));
}

std::string TSpinEdit::Text() const {
    return SpinImpl(*this).field->text().toStdString();
}

void TSpinEdit::SetText(const std::string& AText) {
    const QString text = QString::fromStdString(AText);
    QLineEdit& field = *SpinImpl(*this).field;
    if (field.text() != text) {
        field.setText(text);
    }
}

void TSpinEdit::Step(int Direction) {
    // In 64 bits, so that a step past the end of the int range clamps instead of wrapping.
    const std::int64_t next = std::int64_t{Value()} + std::int64_t{Direction} * increment_;
    SetValue(static_cast<int>(std::clamp<std::int64_t>(next, std::numeric_limits<int>::min(),
                                                       std::numeric_limits<int>::max())));
}

void TSpinEdit::CheckBoundsOnExit() {
    // Whatever was typed, the user leaves the field showing the delay in effect.
    const std::u16string shown =
        SpinTextOnExit(View(SpinImpl(*this).field->text()), minValue_, maxValue_);
    SetText(std::string(shown.begin(), shown.end()));
}

void TSpinEdit::TextChanged() {
    DoEvent(OnChange);
}

namespace {

const TClassRegistration registration{
    TClassInfo{"TSpinEdit",
               "TControl",
               [](TComponent* Owner) { return std::make_unique<TSpinEdit>(Owner); },
               {
                   {"MinValue", IntegerProperty(&TSpinEdit::SetMinValue)},
                   {"MaxValue", IntegerProperty(&TSpinEdit::SetMaxValue)},
                   {"Increment", IntegerProperty(&TSpinEdit::SetIncrement)},
                   {"Value", IntegerProperty(&TSpinEdit::SetValue)},
                   {"OnChange", EventProperty(&TSpinEdit::OnChange)},
               }}};

} // namespace
