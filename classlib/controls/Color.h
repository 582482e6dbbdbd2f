#pragma once

// Colours as the layout and the program give them, and the arithmetic of telling two apart: how
// light a colour looks and the contrast between two, as the web's accessibility guidelines (WCAG
// 2) measure them, for a program that picks a colour of its own and must keep it readable.

#include <cstdint>

// An RGB colour as 0x00BBGGRR, or one of the platform's system colours: clSystemColor with the
// colour's number in the low byte, which the platform maps to its palette when drawing.
using TColor = std::int32_t;
inline constexpr std::uint32_t clSystemColor = 0x80000000u;
inline constexpr std::uint32_t COLOR_WINDOW = 5;
inline constexpr std::uint32_t COLOR_WINDOWTEXT = 8;
inline constexpr std::uint32_t COLOR_BTNFACE = 15;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindowText = static_cast<TColor>(clSystemColor | COLOR_WINDOWTEXT);
inline constexpr TColor clWindow = static_cast<TColor>(clSystemColor | COLOR_WINDOW);
inline constexpr TColor clBtnFace = static_cast<TColor>(clSystemColor | COLOR_BTNFACE);

// An RGB colour from its channels, each 0 to 255.
constexpr TColor RGBColor(int Red, int Green, int Blue) {
    return static_cast<TColor>((Blue & 0xFF) << 16 | (Green & 0xFF) << 8 | (Red & 0xFF));
}
constexpr int RedOf(TColor Color) {
    return Color & 0xFF;
}
constexpr int GreenOf(TColor Color) {
    return (Color >> 8) & 0xFF;
}
constexpr int BlueOf(TColor Color) {
    return (Color >> 16) & 0xFF;
}

// The RGB colour that Color stands for now: an RGB colour itself, a system colour as the
// platform's palette has it at this moment. Needs the platform.
TColor ColorToRGB(TColor Color);

// How light an RGB colour looks: its relative luminance, 0 for black to 1 for white.
double RelativeLuminance(TColor Color);

// The contrast ratio of two RGB colours, from 1 (alike) to 21 (black and white); the same either
// way round. Text wants at least 4.5, large text and the parts of a picture at least 3.
double ContrastRatio(TColor A, TColor B);

// The RGB colour Amount of the way from From to To, channel by channel (0 is From, 1 is To).
TColor BlendColors(TColor From, TColor To, double Amount);
