#include "QtFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <map>
#include <memory>
#include <string_view>

namespace {

// Families that a layout asks for because they are fixed-pitch. Where one is missing, the
// replacement must be fixed-pitch too, or text set in columns falls apart.
bool IsFixedPitchRequest(const QString& Family) {
    static const QStringList families{"Fixedsys",       "Terminal", "Courier",  "Courier New",
                                      "Lucida Console", "Consolas", "Monospace"};
    return families.contains(Family, Qt::CaseInsensitive);
}

// Measured rather than trusted: some monospace fonts do not say so, and fontconfig may hand
// back a proportional font for an unknown family. The family must be the one drawn, not a
// stand-in that the platform would substitute for it.
bool HasEvenAdvances(const QString& Family) {
    QFont font(Family);
    font.setPixelSize(48);
    if (QFontInfo(font).family().compare(Family, Qt::CaseInsensitive) != 0) {
        return false;
    }
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(QLatin1Char('M'));
    // Narrow and wide letters, digits, punctuation and the space.
    for (const char c : std::string_view(" il.,:|!1MW0@#%&mw")) {
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(c)) - width) > 0.01) {
            return false;
        }
    }
    return true;
}

// The system's fixed-pitch family, as fontconfig chooses it for Latin text. Asked with the
// person's language, as the platform asks, it follows the language: a Hebrew or Devanagari font,
// proportional in its Latin letters, where text set in columns needs an even pitch. Text in a
// fixed-pitch font is drawn the same in every language, so it is asked in one. Empty when
// fontconfig has none.
QString SystemFixedPitchFamily() {
    const std::unique_ptr<FcPattern, void (*)(FcPattern*)> pattern(
        FcNameParse(reinterpret_cast<const FcChar8*>("monospace:lang=en")), FcPatternDestroy);
    if (!pattern || !FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) {
        return {};
    }
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const std::unique_ptr<FcPattern, void (*)(FcPattern*)> match(
        FcFontMatch(nullptr, pattern.get(), &result), FcPatternDestroy);
    FcChar8* family = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch) {
        return {};
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(family));
}

QString FixedPitchFamily() {
    const QStringList likely{SystemFixedPitchFamily(), "DejaVu Sans Mono", "Noto Sans Mono",
                             "Liberation Mono"};
    for (const QString& family : likely) {
        if (HasEvenAdvances(family)) {
            return family;
        }
    }
    // Only then every family: asking each whether it is fixed-pitch has fontconfig list the
    // fonts of each, tens of milliseconds at start on a desktop with many fonts.
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family) && HasEvenAdvances(family)) {
            return family;
        }
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString ResolveFamily(const QString& Requested) {
    if (IsFixedPitchRequest(Requested)) {
        return QFontDatabase::families().contains(Requested, Qt::CaseInsensitive) &&
                       HasEvenAdvances(Requested)
                   ? Requested
                   : FixedPitchFamily();
    }
    if (QFontDatabase::families().contains(Requested, Qt::CaseInsensitive)) {
        return Requested;
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// The families resolved so far. Resolving one measures fonts, too slow to do on every change
// of a control's font; so the answers are kept for as long as they hold: while the platform
// that gave them lives (the cache is its child) and its fonts stay as they are.
class TFamilyCache : public QObject {
public:
    explicit TFamilyCache(QGuiApplication& Platform) : QObject(&Platform) {
        connect(&Platform, &QGuiApplication::fontDatabaseChanged, this,
                [this] { families_.clear(); });
    }

    QString Family(const std::string& Name) {
        auto it = families_.find(Name);
        if (it == families_.end()) {
            it = families_.emplace(Name, ResolveFamily(QString::fromStdString(Name))).first;
        }
        return it->second;
    }

private:
    std::map<std::string, QString> families_;
};

QString Family(const std::string& Name) {
    static QPointer<TFamilyCache> cache;
    auto* platform = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!platform) {
        return ResolveFamily(QString::fromStdString(Name));
    }
    if (!cache) {
        cache = new TFamilyCache(*platform);
    }
    return cache->Family(Name);
}

} // namespace

QFont ToQFont(const TFont& Font) {
    QFont font(Family(Font.Name()));
    font.setPixelSize(std::max(1, std::abs(Font.Height())));
    return font;
}
