#include "QtFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

namespace {

// Families that a layout asks for because they are fixed-pitch. Where one is missing, the
// replacement must be fixed-pitch too, or the figure's columns fall apart.
bool IsFixedPitchRequest(const QString& Family) {
    static const QStringList families{"Fixedsys",       "Terminal", "Courier",  "Courier New",
                                      "Lucida Console", "Consolas", "Monospace"};
    return families.contains(Family, Qt::CaseInsensitive);
}

// Measured rather than trusted: some monospace fonts do not say so, and fontconfig may hand
// back a proportional font for an unknown family.
bool HasEvenAdvances(const QString& Family) {
    QFont font(Family);
    font.setPixelSize(48);
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(QLatin1Char('M'));
    for (const char c : std::string_view(" o<>^v|/\\XxL)il.W")) {
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(c)) - width) > 0.01) {
            return false;
        }
    }
    return true;
}

QString FixedPitchFamily() {
    QStringList candidates{QFontDatabase::systemFont(QFontDatabase::FixedFont).family(),
                           "DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono"};
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family)) {
            candidates << family;
        }
    }
    for (const QString& family : candidates) {
        if (HasEvenAdvances(family)) {
            return family;
        }
    }
    return candidates.front();
}

QString ResolveFamily(const std::string& Name) {
    static std::map<std::string, QString> resolved;
    if (auto it = resolved.find(Name); it != resolved.end()) {
        return it->second;
    }
    const QString requested = QString::fromStdString(Name);
    QString family;
    if (IsFixedPitchRequest(requested)) {
        family = QFontDatabase::families().contains(requested, Qt::CaseInsensitive) &&
                         HasEvenAdvances(requested)
                     ? requested
                     : FixedPitchFamily();
    } else if (QFontDatabase::families().contains(requested, Qt::CaseInsensitive)) {
        family = requested;
    } else {
        family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
    resolved.emplace(Name, family);
    return family;
}

} // namespace

QFont ToQFont(const TFont& Font) {
    QFont font(ResolveFamily(Font.Name()));
    font.setPixelSize(std::max(1, std::abs(Font.Height())));
    font.setBold((Font.Style() & fsBold) != 0);
    font.setItalic((Font.Style() & fsItalic) != 0);
    font.setUnderline((Font.Style() & fsUnderline) != 0);
    font.setStrikeOut((Font.Style() & fsStrikeOut) != 0);
    return font;
}
