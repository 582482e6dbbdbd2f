/*
 * Measures how light an sRGB colour is, the contrast between two colours, and a blend between
 * them. The blend works channel by channel on the stored values; the luminance works on light.
 */
#include "Color.h"

#include <algorithm>
#include <cmath>

namespace {

// A channel of sRGB, 0 to 255, as light: the inverse of the transfer curve.
double Linear(int Channel) {
    const double c = Channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double RelativeLuminance(TColor Color) {
    return 0.2126 * Linear(RedOf(Color)) + 0.7152 * Linear(GreenOf(Color)) +
           0.0722 * Linear(BlueOf(Color));
}

double ContrastRatio(TColor A, TColor B) {
    const double a = RelativeLuminance(A);
    const double b = RelativeLuminance(B);
    // Each side is offset by 0.05, so black on white gives (1 + 0.05) / (0 + 0.05) = 21, and any
    // colour against itself gives 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

TColor BlendColors(TColor From, TColor To, double Amount) {
    const double amount = std::clamp(Amount, 0.0, 1.0);
    const auto channel = [amount](int From, int To) {
        // lround rounds halves away from zero, so 0 to 255 at 0.5 gives 127.5, which becomes 128.
        return static_cast<int>(std::lround(From + (To - From) * amount));
    };
    return RGBColor(channel(RedOf(From), RedOf(To)), channel(GreenOf(From), GreenOf(To)),
                    channel(BlueOf(From), BlueOf(To)));
}
