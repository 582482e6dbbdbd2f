#include "SpinEdit.h"

#include "ControlImpl.h"
#include "LayoutProperties.h"
#include "PropertySetters.h"
#include "SpinBox.h"
#include "SpinText.h"

#include <QLineEdit>
#include <algorithm>
#include <cstdint>
#include <limits>

// The Qt side of a spin edit: its box, which follows the spin edit's rules. The box may outlive
// the spin edit by a moment (it can lose the focus while it is being destroyed), so the rules
// are taken from it first.
// Made, the box costs the loading of one font no one sees: Qt's spin box makes its line edit in
// its constructor, and the line edit lays out its empty text in the application's font before
// it takes the box's (whatever font the parent widget carries). Only a different application
// font, for that moment, would spare it; that would reach every widget and tooltip, so it stays.
struct TSpinEditImpl : TControlImpl, TSpinRules {
    explicit TSpinEditImpl(QWidget* Parent)
        : TControlImpl(std::make_unique<TSpinBox>(Parent)), box(static_cast<TSpinBox*>(Widget())) {}

    ~TSpinEditImpl() override {
        box->SetRules(nullptr);
        widget.reset();
    }

    void Follow(TSpinEdit& Spin) {
        spin = &Spin;
        box->SetRules(this);
    }

    int Value() const override { return spin->Value(); }
    void SetValue(int Value) override { spin->SetValue(Value); }
    int MinValue() const override { return spin->MinValue(); }
    int MaxValue() const override { return spin->MaxValue(); }
    int Increment() const override { return spin->Increment(); }
    int SteppedValue(int Steps) const override { return spin->SteppedValue(Steps); }
    void Step(int Steps) override { spin->Step(Steps); }
    void CheckBoundsOnExit() override { spin->CheckBoundsOnExit(); }
    void TextChanged() override { spin->TextChanged(); }

    TSpinBox* const box;
    TSpinEdit* spin = nullptr;
};

namespace {

TSpinBox& Box(const TSpinEdit& Spin) {
    return *static_cast<TSpinEditImpl&>(ImplOf(Spin)).box;
}

} // namespace

// ---- TSpinEdit ---------------------------------------------------------------------------

TSpinEdit::TSpinEdit(TOwner AOwner)
    : TControl(AOwner, std::make_unique<TSpinEditImpl>(ParentWidgetFor(AOwner))) {
    static_cast<TSpinEditImpl&>(ImplOf(*this)).Follow(*this);
}

int TSpinEdit::Value() const {
    return ReadSpinInteger(TextView(Box(*this).Field()->text())).value_or(minValue_);
}

void TSpinEdit::SetMinValue(int AMinValue) {
    if (AMinValue == minValue_) {
        return;
    }
    minValue_ = AMinValue;
    BoundShownValue();
}

void TSpinEdit::SetMaxValue(int AMaxValue) {
    if (AMaxValue == maxValue_) {
        return;
    }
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
    if (AIncrement == increment_) {
        return;
    }
    increment_ = AIncrement;
    Box(*this).update(); // whether an arrow can still step depends on the increment too
}

// The text shown decides whether anything changes, never Value(): a field showing no number
// reads as MinValue, and writing that value over it must still show it.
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
    // Whatever was typed, the user leaves the field showing the value in effect.
    const std::u16string shown =
        SpinTextOnExit(TextView(Box(*this).Field()->text()), minValue_, maxValue_);
    SetText(std::string(shown.begin(), shown.end()));
}

void TSpinEdit::TextChanged() {
    DoEvent(OnChange);
}

void RegisterSpinEdit(TClassRegistry& Classes) {
    Classes.Register(TClassInfo{"TSpinEdit",
                                "TControl",
                                [](TOwner Owner) { return std::make_unique<TSpinEdit>(Owner); },
                                {
                                    {"MinValue", IntegerProperty(&TSpinEdit::SetMinValue)},
                                    {"MaxValue", IntegerProperty(&TSpinEdit::SetMaxValue)},
                                    {"Increment", IntegerProperty(&TSpinEdit::SetIncrement)},
                                    {"Value", IntegerProperty(&TSpinEdit::SetValue)},
                                    {"OnChange", EventProperty(&TSpinEdit::OnChange)},
                                }});
}
