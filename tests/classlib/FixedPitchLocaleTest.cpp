// The fixed-pitch family a font falls back to is chosen the same way whatever the person's
// language: fontconfig's choice follows the language, and under Hebrew or Hindi it is a font
// whose Latin letters are proportional. Fontconfig reads the language once, as it starts, so
// each language is asked in a process of its own: this program, started again with
// --print-family, prints the family a "Fixedsys" font is drawn in and whether it is fixed-pitch
// (measured: some fixed-pitch fonts do not say so).
// The fonts are those of the machine's packages, in folders named by a configuration of the
// test's own (FONTCONFIG_FILE), with the system's rules for choosing among them.

#include "Font.h"
#include "QtFont.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const Languages[] = {"C", "tr_TR.UTF-8", "he_IL.UTF-8", "ar_EG.UTF-8", "hi_IN.UTF-8"};

struct TFontSet {
    const char* name;
    std::vector<const char*> folders; // each from a package the test set installs
    const char* family;               // the one expected in every language, when it is known
};

std::ostream& operator<<(std::ostream& Out, const TFontSet& Set) {
    return Out << Set.name;
}

const TFontSet FontSets[] = {
    // The one font package the program needs (fonts-dejavu-core).
    {"Bare", {"/usr/share/fonts/truetype/dejavu"}, "DejaVu Sans Mono"},
    // A desktop's: fonts-noto-core and fonts-noto-mono, fonts-liberation2 beside it.
    {"Rich",
     {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/noto",
      "/usr/share/fonts/truetype/liberation2"},
     nullptr},
};

class FixedPitchInEveryLanguage : public testing::TestWithParam<TFontSet> {};

TEST_P(FixedPitchInEveryLanguage, OneFixedPitchFamily) {
    const TFontSet& set = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string config = dir.filePath("fonts.conf").toStdString();
    {
        std::ofstream out(config);
        out << "<?xml version=\"1.0\"?>\n<fontconfig>\n";
        for (const char* folder : set.folders) {
            ASSERT_TRUE(std::filesystem::is_directory(folder))
                << folder << " is missing: scripts/deps installs the test set's font packages";
            out << "  <dir>" << folder << "</dir>\n";
        }
        out << "  <cachedir>" << dir.filePath("cache").toStdString() << "</cachedir>\n"
            << "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
    }
    std::map<std::string, std::string> families;
    for (const char* language : Languages) {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("FONTCONFIG_FILE", QString::fromStdString(config));
        for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE"}) {
            environment.insert(name, language);
        }
        environment.remove("LANGUAGE");
        environment.remove("FC_LANG");
        probe.setProcessEnvironment(environment);
        probe.start(QCoreApplication::applicationFilePath(), {"--print-family"});
        ASSERT_TRUE(probe.waitForFinished(30000)) << language;
        ASSERT_EQ(probe.exitCode(), 0) << language << ": " << probe.readAllStandardError().data();
        const std::string printed = probe.readAllStandardOutput().trimmed().toStdString();
        EXPECT_EQ(printed.rfind("fixed ", 0), 0u) << language << ": not fixed-pitch: " << printed;
        families[language] = printed;
    }
    for (const auto& [language, family] : families) {
        EXPECT_EQ(family, families.at("C")) << "under " << language;
        if (set.family) {
            EXPECT_EQ(family, std::string("fixed ") + set.family) << "under " << language;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, FixedPitchInEveryLanguage, testing::ValuesIn(FontSets),
                         [](const auto& Info) { return std::string(Info.param.name); });

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--print-family") == 0) {
        QGuiApplication platform(argc, argv);
        TFont font;
        font.SetName("Fixedsys");
        font.SetSize(36);
        const QFont drawn = ToQFont(font);
        const QFontMetricsF metrics(drawn);
        bool even = true;
        for (const char c : std::string_view(" il.,:|!1MW0@#%&mw<>^v/\\Xx)L")) {
            even = even && metrics.horizontalAdvance(QLatin1Char(c)) ==
                               metrics.horizontalAdvance(QLatin1Char('M'));
        }
        std::printf("%s %s\n", even ? "fixed" : "proportional",
                    QFontInfo(drawn).family().toUtf8().constData());
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
