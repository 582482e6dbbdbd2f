#include "SpinEdit.h"

#include "Beep.h"
#include "ControlImpl.h"
#include "LayoutProperties.h"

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
#include <optional>

namespace {

constexpr int RepeatDelayMs = 400;
constexpr int RepeatIntervalMs = 100;

// The whole text as a 32-bit integer: an optional sign, then one or more ASCII digits.
std::optional<int> ParseInteger(const QString& Text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < Text.size() && (Text[i] == u'+' || Text[i] == u'-')) {
        negative = Text[i] == u'-';
        ++i;
    }
    if (i == Text.size()) {
        return std::nullopt;
    }
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > limit) {
            return std::nullopt; // also keeps a long run of digits from overflowing
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// What a typed key may put into the field. Keys that come with no text (arrows, Home, Delete,
// Tab, ...) are not typing and are left alone; so are shortcuts such as Ctrl+C, whose text
// is a letter on some platforms.
bool IsRefusedKey(const QKeyEvent& Event) {
    if (Event.key() == Qt::Key_Return || Event.key() == Qt::Key_Enter) {
        return true;
    }
    if (Event.modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    const QString text = Event.text();
    if (text.isEmpty() || text == QLocale().decimalPoint()) {
        return false;
    }
    return !std::all_of(text.begin(), text.end(), [](QChar c) {
        return IsAsciiDigit(c) || c == u'+' || c == u'-' || c.category() == QChar::Other_Control;
    });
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
    return ParseInteger(SpinImpl(*this).field->text()).value_or(minValue_);
}

void TSpinEdit::SetValue(int AValue) {
    if (minValue_ != maxValue_) {
        if (AValue < minValue_) {
            AValue = minValue_;
        } else if (AValue > maxValue_) {
            AValue = maxValue_;
        }
    }
    SetText(std::to_string(AValue));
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
    if (minValue_ == maxValue_) {
        return;
    }
    const int value = Value();
    if (value < minValue_ || value > maxValue_) {
        SetValue(value);
    }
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
