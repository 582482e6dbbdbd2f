#pragma once

// The arithmetic of the layout resizer, apart from any window: a control's geometry and font as
// they were recorded, and where they go for a new outer size of their form. Every result is
// computed from the record alone, never from the previous result, so any number of resizes
// lands on the same values for the same size, and the recorded size gives the record back.

#include <cstdint>
#include <optional>

// One control as it was when the layout was recorded.
struct TControlRecord {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool IsLabel = false;     // a label's width is never scaled
    bool FillsParent = false; // aligned to fill its parent: the form keeps it in place
    bool HasFont = false;
    int FontSize = 0; // points
    // The resizer's font settings at the moment this control was recorded.
    bool ResizeFonts = false;
    int MinFontSize = 8;
    int MaxFontSize = 48;
};

// A form's outer size, frame included.
struct TOuterSize {
    int Width = 0;
    int Height = 0;
};

// Where a control goes. An empty Width means the control keeps the width it has now (a label);
// an empty FontSize means its font is left as it is.
struct TScaledControl {
    int Left = 0;
    int Top = 0;
    std::optional<int> Width;
    int Height = 0;
    std::optional<int> FontSize;
};

// The place of Record's control once its form, recorded at Recorded, is Now. Empty for a
// control that fills its parent, which is left alone. A recorded extent that is not positive
// gives no ratio to scale by, so that axis keeps its recorded values (and so does the font, for
// the height), within the font limits as usual.
std::optional<TScaledControl> ScaleControl(const TControlRecord& Record, TOuterSize Recorded,
                                           TOuterSize Now);

// Value x Numerator / Denominator rounded to the nearest integer, halves to even, exactly, for
// either sign; saturates at the limits of int. Denominator must not be 0: it throws
// Exception.
int ScaleRounded(int Value, int Numerator, int Denominator);
