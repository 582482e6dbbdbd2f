#include "SpinEdit.h"

#include "Beep.h"
#include "ControlImpl.h"
#include "LayoutProperties.h"
#include "SpinBox.h"
#include "SpinText.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QStyleOptionSpinBox>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr int RepeatDelayMs = 400;
constexpr int RepeatIntervalMs = 100;

std::u16string_view View(const QString& Text) {
    return {reinterpret_cast<const char16_t*>(Text.utf16()), static_cast<std::size_t>(Text.size())};
}

QString DecimalPoint() {
    return QLocale().decimalPoint();
}

int Direction(QStyle::SubControl Arrow) {
    return Arrow == QStyle::SC_SpinBoxUp ? 1 : -1;
}

} // namespace

// ---- the platform's side -----------------------------------------------------------------

TSpinBox::TSpinBox(QWidget* Parent) : QAbstractSpinBox(Parent) {
    SetText(QStringLiteral("0"));
    repeat_.setTimerType(Qt::PreciseTimer);
    connect(&repeat_, &QTimer::timeout, this, &TSpinBox::Repeat);
    connect(Field(), &QLineEdit::textChanged, this, &TSpinBox::TextChanged);
    // Pasted text (or an input method's) that the rules refuse; a refused key has beeped before
    // it got this far.
    connect(Field(), &QLineEdit::inputRejected, this, [this] {
        if (!typing_ && !writing_) {
            Beep();
        }
    });
}

void TSpinBox::SetSpin(TSpinEdit* Spin) {
    spin_ = Spin;
    if (!spin_) {
        Release();
    }
}

void TSpinBox::SetText(const QString& Text) {
    writing_ = true;
    Field()->setText(Text);
    writing_ = false;
}

int TSpinBox::value() const {
    return spin_ ? spin_->Value() : 0;
}

void TSpinBox::setValue(int Value) {
    if (spin_) {
        spin_->SetValue(Value);
    }
}

int TSpinBox::minimum() const {
    if (!spin_ || spin_->MinValue() == spin_->MaxValue()) {
        return std::numeric_limits<int>::min();
    }
    return spin_->MinValue();
}

int TSpinBox::maximum() const {
    if (!spin_ || spin_->MinValue() == spin_->MaxValue()) {
        return std::numeric_limits<int>::max();
    }
    return std::max(spin_->MinValue(), spin_->MaxValue());
}

int TSpinBox::stepSize() const {
    return spin_ ? spin_->Increment() : 0;
}

QRect TSpinBox::ArrowRect(QStyle::SubControl Arrow) const {
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_SpinBox, &option, Arrow, this);
}

void TSpinBox::stepBy(int Steps) {
    if (spin_) {
        spin_->Step(Steps);
    }
}

QValidator::State TSpinBox::validate(QString& Input, int&) const {
    // Never Acceptable: the box keeps no value of its own for Qt to interpret.
    return IsSpinText(View(Input), View(DecimalPoint())) ? QValidator::Intermediate
                                                         : QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled TSpinBox::stepEnabled() const {
    // An arrow that would leave the text as it is, at a bound, is drawn disabled.
    StepEnabled enabled = StepNone;
    if (spin_) {
        const std::string text = spin_->Text();
        if (std::to_string(spin_->SteppedValue(1)) != text) {
            enabled |= StepUpEnabled;
        }
        if (std::to_string(spin_->SteppedValue(-1)) != text) {
            enabled |= StepDownEnabled;
        }
    }
    return enabled;
}

void TSpinBox::initStyleOption(QStyleOptionSpinBox* Option) const {
    QAbstractSpinBox::initStyleOption(Option);
    if (held_ != QStyle::SC_None) {
        Option->activeSubControls = held_;
        Option->state |= QStyle::State_Sunken;
    }
}

void TSpinBox::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down) {
        Event->accept();
        stepBy(Event->key() == Qt::Key_Up ? 1 : -1);
        return;
    }
    const QString text = Event->text();
    const TSpinKey kind = FilterSpinKey(
        View(text), Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter,
        Event->modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier),
        View(DecimalPoint()));
    if (kind == TSpinKey::Refused) {
        // Accepted, so that Enter does not reach a default button either.
        Event->accept();
        Beep();
        return;
    }
    typing_ = kind == TSpinKey::Typed;
    QAbstractSpinBox::keyPressEvent(Event);
    typing_ = false;
}

void TSpinBox::focusOutEvent(QFocusEvent* Event) {
    Release();
    QAbstractSpinBox::focusOutEvent(Event);
    // The field's own context menu takes the focus for a moment; the user has not left.
    if (Event->reason() != Qt::PopupFocusReason && spin_) {
        spin_->CheckBoundsOnExit();
    }
}

void TSpinBox::hideEvent(QHideEvent* Event) {
    Release();
    QAbstractSpinBox::hideEvent(Event);
}

QStyle::SubControl TSpinBox::ControlAt(const QPoint& Position) const {
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    return style()->hitTestComplexControl(QStyle::CC_SpinBox, &option, Position, this);
}

void TSpinBox::mousePressEvent(QMouseEvent* Event) {
    const QStyle::SubControl control = ControlAt(Event->position().toPoint());
    const bool arrow = control == QStyle::SC_SpinBoxUp || control == QStyle::SC_SpinBoxDown;
    if (Event->button() != Qt::LeftButton || !arrow || held_ != QStyle::SC_None) {
        QAbstractSpinBox::mousePressEvent(Event);
        return;
    }
    Event->accept();
    if (!(stepEnabled() & (control == QStyle::SC_SpinBoxUp ? StepUpEnabled : StepDownEnabled))) {
        return;
    }
    // A press steps at once; held, the arrow steps again after the delay, then at every interval.
    held_ = control;
    repeat_.start(RepeatDelayMs);
    update();
    stepBy(Direction(control));
}

void TSpinBox::mouseMoveEvent(QMouseEvent* Event) {
    QAbstractSpinBox::mouseMoveEvent(Event);
    // Like a button, an arrow slid off is no longer held: it stops stepping, also when the
    // pointer comes back, until it is pressed again.
    if (held_ != QStyle::SC_None && ControlAt(Event->position().toPoint()) != held_) {
        Release();
    }
}

void TSpinBox::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        Release();
    }
    QAbstractSpinBox::mouseReleaseEvent(Event);
}

void TSpinBox::Repeat() {
    if (held_ == QStyle::SC_None) {
        repeat_.stop();
        return;
    }
    if (repeat_.interval() != RepeatIntervalMs) {
        repeat_.start(RepeatIntervalMs);
    }
    stepBy(Direction(held_));
}

void TSpinBox::Release() {
    repeat_.stop();
    if (held_ != QStyle::SC_None) {
        held_ = QStyle::SC_None;
        update();
    }
}

void TSpinBox::TextChanged() {
    if (!spin_) {
        return;
    }
    spin_->TextChanged();
    update(); // an arrow may have reached or left a bound
    if (spin_ && spin_->Value() != announced_) {
        announced_ = spin_->Value();
        QAccessibleValueChangeEvent event(this, announced_);
        QAccessible::updateAccessibility(&event);
    }
}

// The Qt side of a spin edit. Its box may outlive the TSpinEdit by a moment (the box can lose
// the focus while it is being destroyed), so the TSpinEdit is taken from it first.
struct TSpinEditImpl : TControlImpl {
    explicit TSpinEditImpl(QWidget* Parent)
        : TControlImpl(std::make_unique<TSpinBox>(Parent)), box(static_cast<TSpinBox*>(Widget())) {}

    ~TSpinEditImpl() override {
        box->SetSpin(nullptr);
        widget.reset();
    }

    TSpinBox* const box;
};

namespace {

TSpinBox& Box(const TSpinEdit& Spin) {
    return *static_cast<TSpinEditImpl&>(Spin.Impl()).box;
}

} // namespace

// ---- TSpinEdit ---------------------------------------------------------------------------

TSpinEdit::TSpinEdit(TOwner AOwner)
    : TControl(AOwner, std::make_unique<TSpinEditImpl>(ParentWidgetFor(AOwner))) {
    Box(*this).SetSpin(this);
}

int TSpinEdit::Value() const {
    return ReadSpinInteger(View(Box(*this).Field()->text())).value_or(minValue_);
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
    Box(*this).update(); // the arrows' enabled look follows the bounds
}

void TSpinEdit::SetIncrement(int AIncrement) {
    increment_ = AIncrement;
    Box(*this).update(); // whether an arrow can still step depends on the increment too
}

void TSpinEdit::SetValue(int AValue) {
    SetText(std::to_string(BoundSpinValue(AValue, minValue_, maxValue_)));
}

std::string TSpinEdit::Text() const {
    return Box(*this).Field()->text().toStdString();
}

void TSpinEdit::SetText(const std::string& AText) {
    const QString text = QString::fromStdString(AText);
    if (Box(*this).Field()->text() != text) {
        Box(*this).SetText(text);
    }
}

int TSpinEdit::SteppedValue(int Steps) const {
    // In 64 bits, so that a step past the end of the int range clamps instead of wrapping.
    const std::int64_t next = std::int64_t{Value()} + std::int64_t{Steps} * increment_;
    return BoundSpinValue(
        static_cast<int>(std::clamp<std::int64_t>(next, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max())),
        minValue_, maxValue_);
}

void TSpinEdit::Step(int Steps) {
    SetValue(SteppedValue(Steps));
}

void TSpinEdit::CheckBoundsOnExit() {
    // Whatever was typed, the user leaves the field showing the delay in effect.
    const std::u16string shown =
        SpinTextOnExit(View(Box(*this).Field()->text()), minValue_, maxValue_);
    SetText(std::string(shown.begin(), shown.end()));
}

void TSpinEdit::TextChanged() {
    DoEvent(OnChange);
}

namespace {

const TClassRegistration registration{
    TClassInfo{"TSpinEdit",
               "TControl",
               [](TOwner Owner) { return std::make_unique<TSpinEdit>(Owner); },
               {
                   {"MinValue", IntegerProperty(&TSpinEdit::SetMinValue)},
                   {"MaxValue", IntegerProperty(&TSpinEdit::SetMaxValue)},
                   {"Increment", IntegerProperty(&TSpinEdit::SetIncrement)},
                   {"Value", IntegerProperty(&TSpinEdit::SetValue)},
                   {"OnChange", EventProperty(&TSpinEdit::OnChange)},
               }}};

} // namespace
