#pragma once

// A font as the layout and the program describe it: a family name and a size in points or a
// height in pixels. Every change is reported through OnChange, which the control or form that
// owns the font uses to redraw with it at once.

#include "Color.h"
#include "Object.h"

#include <cstdint>
#include <string>

// The character set a layout names for a font, kept as read: the platform finds every
// character's glyph by Unicode, so there is nothing to choose.
using TFontCharset = std::uint8_t;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;

// Points and pixels convert at the given pixels per inch, rounding halves away from zero.
// A negative height is the height of the characters themselves.
int FontHeightFromSize(int Size, int PixelsPerInch);
int FontSizeFromHeight(int Height, int PixelsPerInch);

class TFont : public TObject {
public:
    static constexpr int DesignPixelsPerInch = 96;

    const std::string& Name() const { return name_; }
    void SetName(std::string AName);

    // In points, converted from and to the height at PixelsPerInch.
    int Size() const { return FontSizeFromHeight(height_, pixelsPerInch_); }
    void SetSize(int ASize) { SetHeight(FontHeightFromSize(ASize, pixelsPerInch_)); }

    int Height() const { return height_; }
    void SetHeight(int AHeight);

    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset ACharset);

    TColor Color() const { return color_; }
    void SetColor(TColor AColor);

    // Where the font is shown: its form's pixels per inch, at which points and pixels convert.
    // The height stays as it is; it is the size in points that reads differently.
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int APixelsPerInch);

    // Copies every attribute of Source, reporting one change if anything differed. The pixels
    // per inch are not an attribute of the font but of where it is shown: they stay.
    void Assign(const TFont& Source);

    bool operator==(const TFont& Other) const;

    TNotifyEvent OnChange;

private:
    void Changed();

    std::string name_ = "MS Sans Serif";
    int height_ = -11;
    TFontCharset charset_ = DEFAULT_CHARSET;
    TColor color_ = clWindowText;
    int pixelsPerInch_ = DesignPixelsPerInch;
};
