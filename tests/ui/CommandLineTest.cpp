#include "CommandLine.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum class TOut { Nothing, Usage, Version };

struct TCommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<int> exitCode; // nothing: the window opens
    TOut out;
    std::string err;
};

const std::string Hint = " (the only options are --help and --version)\n";
const std::string AfterEnd = " (after \"--\" no word is an option)\n";
const std::string BothHints =
    " (the only options are --help and --version, and after \"--\" no word is an option)\n";

const TCommandLineCase Cases[] = {
    {"NoArguments_WindowOpensSilently", {}, std::nullopt, TOut::Nothing, ""},
    {"Help_UsageAndExitZero", {"--help"}, 0, TOut::Usage, ""},
    {"ShortHelp_UsageAndExitZero", {"-h"}, 0, TOut::Usage, ""},
    {"Version_NameAndVersionAndExitZero", {"--version"}, 0, TOut::Version, ""},
    {"HelpThenVersion_TheFirstAnswers", {"--help", "--version"}, 0, TOut::Usage, ""},
    {"VersionThenHelp_TheFirstAnswers", {"--version", "-h"}, 0, TOut::Version, ""},
    {"IgnoredArgumentBeforeHelp_HelpAloneAnswers", {"--bogus", "--help"}, 0, TOut::Usage, ""},
    {"Unknown_WindowOpensWithOneLine",
     {"--bogus"},
     std::nullopt,
     TOut::Nothing,
     "quoltera: ignoring the argument \"--bogus\"" + Hint},
    {"ShortV_IsNoVersion",
     {"-v"},
     std::nullopt,
     TOut::Nothing,
     "quoltera: ignoring the argument \"-v\"" + Hint},
    {"HelpWithAValue_IsNoHelp",
     {"--help=all"},
     std::nullopt,
     TOut::Nothing,
     "quoltera: ignoring the argument \"--help=all\"" + Hint},
    {"AbbreviatedVersion_IsNoVersion",
     {"--vers"},
     std::nullopt,
     TOut::Nothing,
     "quoltera: ignoring the argument \"--vers\"" + Hint},
    {"SessionPair_IgnoredSilently", {"-session", "10d3f2a9b7c1"}, std::nullopt, TOut::Nothing, ""},
    {"SessionIdThatLooksLikeAnOption_TakenAsTheId",
     {"-session", "--help"},
     std::nullopt,
     TOut::Nothing,
     ""},
    {"SessionPairThenAnother_OnlyTheOtherNamed",
     {"-session", "10d3f2a9b7c1", "extra"},
     std::nullopt,
     TOut::Nothing,
     "quoltera: ignoring the argument \"extra\"" + Hint},
    {"SessionWithoutId_Named",
     {"-session"},
     std::nullopt,
     TOut::Nothing,
     "quoltera: ignoring the argument \"-session\"" + Hint},
    {"Several_AllNamedOnOneLine",
     {"one", "-x", "three"},
     std::nullopt,
     TOut::Nothing,
     "quoltera: ignoring the arguments \"one\" \"-x\" \"three\"" + Hint},
    {"Empty_ShownAsEmptyQuotes",
     {""},
     std::nullopt,
     TOut::Nothing,
     "quoltera: ignoring the argument \"\"" + Hint},
    {"ControlCharactersQuotesAndBackslashes_EscapedOnOneLine",
     {"two\nlines", "tab\tcr\r", "\x1b[31mred\x7f", "say \"hi\" \\o/"},
     std::nullopt,
     TOut::Nothing,
     "quoltera: ignoring the arguments \"two\\nlines\" \"tab\\tcr\\r\" \"\\x1b[31mred\\x7f\" "
     "\"say \\\"hi\\\" \\\\o/\"" +
         Hint},
    {"Utf8Text_ShownAsItIs",
     // Two, three and four bytes, the last code point of each length among them.
     {"t\xc3\xa4nzer", "\xc2\xa0\xdf\xbf", "\xef\xbf\xbd\xf0\x9f\x92\x83\xf4\x8f\xbf\xbf"},
     std::nullopt,
     TOut::Nothing,
     "quoltera: ignoring the arguments \"t\xc3\xa4nzer\" \"\xc2\xa0\xdf\xbf\" "
     "\"\xef\xbf\xbd\xf0\x9f\x92\x83\xf4\x8f\xbf\xbf\"" +
         Hint},
    {"BytesThatAreNotUtf8_EscapedAsControlCharactersAre",
     // A lone lead byte at the end, cut short inside, a stray continuation, an overlong slash, a
     // surrogate, past U+10FFFF, a byte never used; then a control character of the second set
     // (U+009B), which terminals may obey as the escape sequence's start.
     {"t\xc3", "\xe2\x82x", "\x80", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff\xc3\xa4",
      "\xc2\x9b"
      "31m"},
     std::nullopt,
     TOut::Nothing,
     "quoltera: ignoring the arguments \"t\\xc3\" \"\\xe2\\x82x\" \"\\x80\" \"\\xc0\\xaf\" "
     "\"\\xed\\xa0\\x80\" \"\\xf4\\x90\\x80\\x80\" \"\\xff\xc3\xa4\" \"\\xc2\\x9b31m\"" +
         Hint},
    {"SecondControlSetAndOverlongThreeBytes_Escaped_TheirNeighboursShown",
     // The first and the last control character of the second set, and the first character
     // after it; an overlong three-byte form of U+07FF and of the slash, then U+0800, the first
     // that three bytes may carry.
     {"\xc2\x80", "\xc2\x9f", "\xc2\xa0", "\xe0\x9f\xbf", "\xe0\x80\xaf", "\xe0\xa0\x80"},
     std::nullopt,
     TOut::Nothing,
     "quoltera: ignoring the arguments \"\\xc2\\x80\" \"\\xc2\\x9f\" \"\xc2\xa0\" "
     "\"\\xe0\\x9f\\xbf\" \"\\xe0\\x80\\xaf\" \"\xe0\xa0\x80\"" +
         Hint},
    {"DoubleDash_EndsTheOptionsSilently", {"--"}, std::nullopt, TOut::Nothing, ""},
    {"HelpAfterDoubleDash_IsAnArgument",
     {"--", "--help"},
     std::nullopt,
     TOut::Nothing,
     "quoltera: ignoring the argument \"--help\"" + AfterEnd},
    {"OptionsAndDoubleDashAfterDoubleDash_AreArguments",
     {"--", "--version", "--", "-h"},
     std::nullopt,
     TOut::Nothing,
     "quoltera: ignoring the arguments \"--version\" \"--\" \"-h\"" + AfterEnd},
    {"EveryWordAfterDoubleDash_IsAnArgument",
     {"one", "--", "--version", "--", "-session", "10d3f2a9b7c1"},
     std::nullopt,
     TOut::Nothing,
     "quoltera: ignoring the arguments \"one\" \"--version\" \"--\" \"-session\" "
     "\"10d3f2a9b7c1\"" +
         BothHints},
    {"HelpBeforeDoubleDash_Answers", {"--help", "--"}, 0, TOut::Usage, ""},
};

struct TAnswer {
    std::optional<int> exitCode;
    std::string out, err;
};

TAnswer Answer(const std::vector<std::string>& Arguments, std::ostream* Out = nullptr) {
    std::vector<const char*> argv = {"quoltera"};
    for (const std::string& argument : Arguments) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    std::ostringstream out, err;
    TAnswer answer;
    answer.exitCode =
        AnswerCommandLine(static_cast<int>(argv.size() - 1), argv.data(), Out ? *Out : out, err);
    answer.out = out.str();
    answer.err = err.str();
    return answer;
}

class CommandLine : public testing::TestWithParam<TCommandLineCase> {};

TEST_P(CommandLine, Answers) {
    const TCommandLineCase& row = GetParam();
    const TAnswer answer = Answer(row.arguments);
    EXPECT_EQ(answer.exitCode, row.exitCode);
    EXPECT_EQ(answer.err, row.err);
    switch (row.out) {
    case TOut::Nothing:
        EXPECT_EQ(answer.out, "");
        break;
    case TOut::Usage:
        EXPECT_EQ(answer.out, Answer({"--help"}).out);
        break;
    case TOut::Version:
        EXPECT_TRUE(std::regex_match(answer.out, std::regex("quoltera [0-9]+(\\.[0-9]+)+\n")))
            << answer.out;
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLine, testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.name); });

// What a terminal user and a manual page maker read: the synopsis first, each option named, and
// every line within a terminal's 80 columns.
TEST(CommandLineUsage, Help_NamesTheOptions_FitsEightyColumns) {
    const std::string usage = Answer({"--help"}).out;
    EXPECT_EQ(usage.rfind("Usage: quoltera ", 0), 0u) << usage;
    for (const char* option : {"-h, --help", "--version"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LT(line.size(), 80u) << line;
    }
}

// An output that takes nothing and says why, as a full disk does.
class TFullDisk : public std::streambuf {
protected:
    int_type overflow(int_type) override {
        errno = ENOSPC;
        return traits_type::eof();
    }
    std::streamsize xsputn(const char*, std::streamsize) override {
        errno = ENOSPC;
        return 0;
    }
};

// A standard output that takes nothing (closed, or on a full disk) makes the answer a failure,
// told in one line with the system's reason where it gave one.
TEST(CommandLineUsage, AnswerCannotBeWritten_ExitOneWithOneLine) {
    for (const char* option : {"--help", "--version"}) {
        TFullDisk disk;
        std::ostream full(&disk);
        const TAnswer onFullDisk = Answer({option}, &full);
        EXPECT_EQ(onFullDisk.exitCode, 1) << option;
        EXPECT_EQ(onFullDisk.err, std::string("quoltera: could not write to standard output: ") +
                                      std::strerror(ENOSPC) + "\n")
            << option;

        std::ostringstream broken;
        broken.setstate(std::ios::badbit);
        const TAnswer noReason = Answer({option}, &broken);
        EXPECT_EQ(noReason.exitCode, 1) << option;
        EXPECT_EQ(noReason.err, "quoltera: could not write to standard output\n") << option;
    }
}

// An output that takes the answer into its buffer and fails only when that is flushed, as
// standard output redirected to a full device does.
class TFailsOnFlush : public std::streambuf {
public:
    TFailsOnFlush() { setp(buffer_, buffer_ + sizeof buffer_); }

protected:
    int sync() override {
        errno = ENOSPC;
        return -1;
    }

private:
    char buffer_[4096];
};

TEST(CommandLineUsage, AnswerFailingOnlyWhenFlushed_ExitOneWithOneLine) {
    for (const char* option : {"--help", "--version"}) {
        TFailsOnFlush device;
        std::ostream full(&device);
        const TAnswer answer = Answer({option}, &full);
        EXPECT_EQ(answer.exitCode, 1) << option;
        EXPECT_EQ(answer.err, std::string("quoltera: could not write to standard output: ") +
                                  std::strerror(ENOSPC) + "\n")
            << option;
    }
}

} // namespace
