#include "SpinEdit.h"

#include "ControlImpl.h"
#include "LayoutProperties.h"
#include "SpinBox.h"
#include "SpinText.h"

#include <QLineEdit>
#include <algorithm>
#include <cstdint>
#include <limits>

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
    return ReadSpinInteger(TextView(Box(*this).Field()->text())).value_or(minValue_);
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
        SpinTextOnExit(TextView(Box(*this).Field()->text()), minValue_, maxValue_);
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
