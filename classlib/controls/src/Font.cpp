/*
 * Converts between a font's point size and its pixel height at a given pixels per inch, with the
 * height kept negative. TFont's setters raise OnChange only when a value really changes. Assign
 * copies name, height, charset and colour, but not pixels per inch, and raises OnChange once.
 */
#include "Font.h"

#include "Exception.h"

#include <cstdint>

namespace {

// Value x Numerator / Denominator to the nearest integer, halves away from zero.
int MulDivRound(std::int64_t Value, std::int64_t Numerator, std::int64_t Denominator) {
    // The product is taken in 64 bits, so a large int times a large int cannot overflow. For
    // FontSizeFromHeight(-13, 96): -936 - 48 = -984, and -984 / 96 truncates to -10, which is
    // negated to 10.
    const std::int64_t product = Value * Numerator;
    const std::int64_t half = Denominator / 2;
    const std::int64_t rounded =
        product >= 0 ? (product + half) / Denominator : (product - half) / Denominator;
    return static_cast<int>(rounded);
}

constexpr int PointsPerInch = 72;

} // namespace

int FontHeightFromSize(int Size, int PixelsPerInch) {
    // The result is negative: size 10 at 96 gives -(996 / 72) = -13. FontSizeFromHeight negates it
    // back.
    return -MulDivRound(Size, PixelsPerInch, PointsPerInch);
}

int FontSizeFromHeight(int Height, int PixelsPerInch) {
    // Zero or negative pixels per inch yields 0 instead of a division by zero.
    if (PixelsPerInch <= 0) {
        return 0;
    }
    return -MulDivRound(Height, PointsPerInch, PixelsPerInch);
}

void TFont::SetName(std::string AName) {
    if (AName == name_) {
        return;
    }
    name_ = std::move(AName);
    Changed();
}

void TFont::SetHeight(int AHeight) {
    if (AHeight == height_) {
        return;
    }
    height_ = AHeight;
    Changed();
}

void TFont::SetCharset(TFontCharset ACharset) {
    if (ACharset == charset_) {
        return;
    }
    charset_ = ACharset;
    Changed();
}

void TFont::SetColor(TColor AColor) {
    if (AColor == color_) {
        return;
    }
    color_ = AColor;
    Changed();
}

void TFont::SetPixelsPerInch(int APixelsPerInch) {
    if (APixelsPerInch <= 0) {
        throw Exception("pixels per inch must be positive");
    }
    // This raises no OnChange; the stored height is kept and only later conversions use the new
    // value.
    pixelsPerInch_ = APixelsPerInch;
}

void TFont::Assign(const TFont& Source) {
    // Assigning an equal font returns without raising OnChange; pixelsPerInch_ is neither compared
    // nor copied.
    if (Source == *this) {
        return;
    }
    name_ = Source.name_;
    height_ = Source.height_;
    charset_ = Source.charset_;
    color_ = Source.color_;
    Changed();
}

bool TFont::operator==(const TFont& Other) const {
    return name_ == Other.name_ && height_ == Other.height_ && charset_ == Other.charset_ &&
           color_ == Other.color_;
}

void TFont::Changed() {
    if (OnChange) {
        OnChange(this);
    }
}
