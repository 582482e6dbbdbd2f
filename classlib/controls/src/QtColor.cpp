/*
 * Turns the class library's colours into Qt's: one with the system-colour bit is looked up by its
 * low byte in the application's current palette, any other is read as 0x00BBGGRR. ColorToRGB
 * resolves any colour to plain RGB through that conversion.
 */
#include "QtColor.h"

#include <QApplication>
#include <QPalette>
#include <cstdint>

QColor ToQColor(TColor Color) {
    const auto bits = static_cast<std::uint32_t>(Color);
    if (bits & clSystemColor) {
        const QPalette palette = QApplication::palette();
        switch (bits & 0xFFu) {
        case COLOR_WINDOW:
            return palette.color(QPalette::Base);
        case COLOR_WINDOWTEXT:
            return palette.color(QPalette::WindowText);
        case COLOR_BTNFACE:
            return palette.color(QPalette::Button);
        default:
            return palette.color(QPalette::Window);
        }
    }
    // Red is the low byte: 0x00336699 gives red 0x99, green 0x66, blue 0x33.
    return QColor(static_cast<int>(bits & 0xFFu), static_cast<int>((bits >> 8) & 0xFFu),
                  static_cast<int>((bits >> 16) & 0xFFu));
}

TColor ColorToRGB(TColor Color) {
    const QColor color = ToQColor(Color);
    return RGBColor(color.red(), color.green(), color.blue());
}
