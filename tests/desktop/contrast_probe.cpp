// The contrast ratio of colour pairs as the program reckons it, for the desktop tests, which
// reckon it again from the pixels they read (desk.contrast): one line "RRGGBB RRGGBB" in, one
// ratio out, until the end of the input.
#include "Color.h"

#include <cstdio>

int main() {
    unsigned a = 0;
    unsigned b = 0;
    while (std::scanf("%6x %6x", &a, &b) == 2) {
        const auto color = [](unsigned Rgb) {
            return RGBColor(static_cast<int>(Rgb >> 16), static_cast<int>(Rgb >> 8 & 0xFF),
                            static_cast<int>(Rgb & 0xFF));
        };
        std::printf("%.17g\n", ContrastRatio(color(a), color(b)));
    }
    return 0;
}
