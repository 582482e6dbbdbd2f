#pragma once

// A number field with up and down arrows at its right edge, as the platform draws a spin box;
// the arrows, the Up and Down keys and the mouse wheel step it by Increment. Its text is what the
// user typed, so it may hold a number outside the bounds, or no number at all, until the field
// loses the focus; from then on it shows the value in effect, within the bounds.

#include "Control.h"

#include <string>

class TSpinEdit : public TControl {
public:
    explicit TSpinEdit(TOwner AOwner);

    // Reading parses the whole text as a 32-bit integer (an optional sign, then digits; a
    // longer run of digits reads as the integer limit on its side); any other text reads as
    // MinValue. Reading applies no bounds.
    int Value() const;
    // Brings AValue into MinValue..MaxValue and shows it. Equal bounds are no bounds; crossed
    // bounds (MinValue above MaxValue) hold every value at MinValue.
    void SetValue(int AValue);

    // Changing a bound brings a value on screen that lies outside the new bounds into them, as
    // writing Value does.
    int MinValue() const { return minValue_; }
    void SetMinValue(int AMinValue);
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int AMaxValue);
    int Increment() const { return increment_; }
    void SetIncrement(int AIncrement);

    std::string Text() const;
    void SetText(const std::string& AText);

    bool TakesFocus() const override { return true; }

    // Raised after every change of the text: typed, stepped or written by the program.
    TNotifyEvent OnChange;

private:
    friend struct TSpinEditImpl;
    // The value Steps increments away from the one shown, within the bounds.
    int SteppedValue(int Steps) const;
    void Step(int Steps);
    void CheckBoundsOnExit();
    void BoundShownValue();
    void TextChanged();

    int minValue_ = 0;
    int maxValue_ = 0;
    int increment_ = 1;
};
