#include "ResizeMath.h"

#include "Exception.h"

#include <algorithm>
#include <limits>

int ScaleRounded(int Value, int Numerator, int Denominator) {
    if (Denominator == 0) {
        throw Exception("cannot scale by a ratio with a denominator of 0");
    }
    // Both factors fit in 32 bits, so the product fits in 63: no overflow, no float.
    std::int64_t product = std::int64_t{Value} * Numerator;
    std::int64_t divisor = Denominator;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    // Floor division, so that the remainder is never negative and the halfway test below is
    // the same on both sides of zero.
    std::int64_t quotient = product / divisor;
    std::int64_t remainder = product % divisor;
    if (remainder < 0) {
        remainder += divisor;
        --quotient;
    }
    const std::int64_t twice = 2 * remainder;
    if (twice > divisor || (twice == divisor && quotient % 2 != 0)) {
        ++quotient;
    }
    return static_cast<int>(std::clamp<std::int64_t>(quotient, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

namespace {

// Scales Value by Now / Recorded along one axis; without a recorded extent there is no ratio.
int ScaleAxis(int Value, int Now, int Recorded) {
    return Recorded > 0 ? ScaleRounded(Value, Now, Recorded) : Value;
}

} // namespace

std::optional<TScaledControl> ScaleControl(const TControlRecord& Record, TOuterSize Recorded,
                                           TOuterSize Now) {
    if (Record.FillsParent) {
        return std::nullopt;
    }
    const bool fontScaled = Record.HasFont && Record.ResizeFonts;
    TScaledControl result;
    if (Now.Width == Recorded.Width && Now.Height == Recorded.Height) {
        result.Left = Record.Left;
        result.Top = Record.Top;
        result.Height = Record.Height;
        if (!Record.IsLabel) {
            result.Width = Record.Width;
        }
        if (fontScaled) {
            result.FontSize = Record.FontSize;
        }
        return result;
    }
    result.Left = ScaleAxis(Record.Left, Now.Width, Recorded.Width);
    result.Top = ScaleAxis(Record.Top, Now.Height, Recorded.Height);
    result.Height = ScaleAxis(Record.Height, Now.Height, Recorded.Height);
    if (!Record.IsLabel) {
        result.Width = ScaleAxis(Record.Width, Now.Width, Recorded.Width);
    }
    if (fontScaled) {
        // At most the maximum, then at least the minimum: when the two cross, the minimum wins.
        const int size = ScaleAxis(Record.FontSize, Now.Height, Recorded.Height);
        result.FontSize = std::max(std::min(size, Record.MaxFontSize), Record.MinFontSize);
    }
    return result;
}
