#include "SpinBox.h"

#include "Beep.h"
#include "SpinText.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QStyleOptionSpinBox>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr int RepeatDelayMs = 400;
constexpr int RepeatIntervalMs = 100;

QString DecimalPoint() {
    return QLocale().decimalPoint();
}

int Direction(QStyle::SubControl Arrow) {
    return Arrow == QStyle::SC_SpinBoxUp ? 1 : -1;
}

} // namespace

TSpinBox::TSpinBox(QWidget* Parent) : QAbstractSpinBox(Parent) {
    SetText(QStringLiteral("0"));
    repeat_.setTimerType(Qt::PreciseTimer);
    connect(&repeat_, &QTimer::timeout, this, &TSpinBox::Repeat);
    connect(Field(), &QLineEdit::textChanged, this, &TSpinBox::TextChanged);
    // Pasted text (or an input method's, or a screen reader's) that the rules refuse; a refused
    // key has beeped before it got this far.
    connect(Field(), &QLineEdit::inputRejected, this, [this] {
        if (!typing_ && !writing_) {
            Beep();
        }
    });
}

void TSpinBox::SetRules(TSpinRules* Rules) {
    rules_ = Rules;
    if (!rules_) {
        Release();
    }
}

void TSpinBox::SetText(const QString& Text) {
    writing_ = true;
    Field()->setText(Text);
    writing_ = false;
}

double TSpinBox::value() const {
    return rules_ ? rules_->Value() : 0;
}

void TSpinBox::setValue(double Value) {
    if (!rules_ || std::isnan(Value)) {
        return;
    }
    // Held within the int range as a double, which holds both limits exactly, so that the
    // conversion to int is always defined.
    const double held = std::clamp(std::round(Value), double{std::numeric_limits<int>::min()},
                                   double{std::numeric_limits<int>::max()});
    rules_->SetValue(static_cast<int>(held));
}

int TSpinBox::minimum() const {
    if (!rules_ || rules_->MinValue() == rules_->MaxValue()) {
        return std::numeric_limits<int>::min();
    }
    return rules_->MinValue();
}

int TSpinBox::maximum() const {
    if (!rules_ || rules_->MinValue() == rules_->MaxValue()) {
        return std::numeric_limits<int>::max();
    }
    return std::max(rules_->MinValue(), rules_->MaxValue());
}

int TSpinBox::stepSize() const {
    return rules_ ? rules_->Increment() : 0;
}

QRect TSpinBox::ArrowRect(QStyle::SubControl Arrow) const {
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_SpinBox, &option, Arrow, this);
}

void TSpinBox::stepBy(int Steps) {
    if (rules_) {
        rules_->Step(Steps);
    }
}

QValidator::State TSpinBox::validate(QString& Input, int&) const {
    // Never Acceptable: the box keeps no value of its own for Qt to interpret.
    return IsSpinText(TextView(Input), TextView(DecimalPoint())) ? QValidator::Intermediate
                                                                 : QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled TSpinBox::stepEnabled() const {
    // An arrow that would leave the text as it is, at a bound, is drawn disabled.
    StepEnabled enabled = StepNone;
    if (rules_) {
        const std::string text = Field()->text().toStdString();
        if (std::to_string(rules_->SteppedValue(1)) != text) {
            enabled |= StepUpEnabled;
        }
        if (std::to_string(rules_->SteppedValue(-1)) != text) {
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
        TextView(text), Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter,
        Event->modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier),
        TextView(DecimalPoint()));
    if (kind == TSpinKey::Refused) {
        // Accepted, so that Enter does not reach a default button either.
        Event->accept();
        Beep();
        return;
    }
    typing_ = kind == TSpinKey::Typed;
    keying_ = true;
    QAbstractSpinBox::keyPressEvent(Event);
    typing_ = false;
    keying_ = false;
}

void TSpinBox::focusOutEvent(QFocusEvent* Event) {
    Release();
    QAbstractSpinBox::focusOutEvent(Event);
    // The field's own context menu takes the focus for a moment; the user has not left.
    if (Event->reason() != Qt::PopupFocusReason && rules_) {
        rules_->CheckBoundsOnExit();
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
    if (refusing_) {
        return;
    }
    // A text that came past the validator, neither written by the program nor typed, is taken
    // as a paste is: refused whole when the rules refuse it, and then it never happened, so no
    // OnChange. The text field has already reported it as rejected input, which beeped.
    if (!writing_ && !keying_ && !IsSpinText(TextView(Field()->text()), TextView(DecimalPoint()))) {
        refusing_ = true;
        SetText(accepted_);
        refusing_ = false;
        return;
    }
    accepted_ = Field()->text();
    if (!rules_) {
        return;
    }
    rules_->TextChanged();
    update(); // an arrow may have reached or left a bound
    if (rules_ && rules_->Value() != announced_) {
        announced_ = rules_->Value();
        QAccessibleValueChangeEvent event(this, announced_);
        QAccessible::updateAccessibility(&event);
    }
}
