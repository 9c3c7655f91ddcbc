// The command-line reader as a tool walks it, the range-checked numbers (every way a user
// mistypes a count, and the overflowing ones), and the shared options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/arguments.h"

using namespace duskwind;

namespace {

// A tool with one flag (-f), one option with a value (-o, --seconds) and operands; each word
// it saw is written down as "flag", "o=VALUE", "seconds=VALUE", "operand=WORD" or "unknown=WORD".
std::vector<std::string> walk(std::vector<std::string> words) {
    // The copy taken by value can be changed freely. The reader passes over the first word as the
    // program's name, so a case with no words gives an empty result.
    words.insert(words.begin(), "tool");
    std::vector<char*> argv;
    // These pointers reach into the strings' own storage, so the program name has to be inserted
    // before this loop: inserting later would move the strings and leave the pointers dangling.
    for (std::string& word : words) argv.push_back(word.data());
    ArgumentReader reader(static_cast<int>(argv.size()), argv.data());
    std::vector<std::string> seen;
    while (reader.next()) {
        // The order of questions is flag, option, operand, and the rest is unknown. After "--" the
        // word -f still meets isFlag first, so the reader itself must answer no there for the word
        // to arrive at isOperand.
        if (reader.isFlag("--force", "-f")) {
            seen.push_back("flag");
        } else if (reader.isOption("--output", "-o") || reader.isOption("--seconds")) {
            // Both spellings of the output option are written down as "o", so a case can mix -o
            // and --output and still see them counted as one option.
            const std::string name = reader.optionName() == "--seconds" ? "seconds" : "o";
            // Taking the value also uses up the next word when it stands apart from the option: in
            // -o - - the first dash becomes the value and the second comes round as an operand.
            const char* value = reader.value();
            // Null means that no word was left for the value, while --seconds= gives an empty but
            // present one. The test also keeps a null pointer out of the string concatenation.
            seen.push_back(name + "=" + (value != nullptr ? value : "(missing)") + (reader.repeated() ? " again" : ""));
        } else if (reader.isOperand()) {
            seen.push_back(std::string("operand=") + reader.word());
        } else {
            seen.push_back(std::string("unknown=") + reader.word());
        }
    }
    return seen;
}

TEST(ArgumentReader, WalksOptionsValuesAndOperandsInAnyOrder) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> seen;
    };
    const std::vector<Case> cases = {
        {{"song.xm", "-o", "out.wav", "-f"}, {"operand=song.xm", "o=out.wav", "flag"}},
        {{"-f", "--output=out.flac", "song.xm"}, {"flag", "o=out.flac", "operand=song.xm"}},
        // "-" is an operand, and a value even when it starts with a dash.
        {{"-o", "-", "-"}, {"o=-", "operand=-"}},
        {{"--seconds", "-1"}, {"seconds=-1"}},
        {{"--seconds=1e3", "--seconds="}, {"seconds=1e3", "seconds= again"}},
        // A repeated option is told apart, however it is written, so that the tool can refuse it.
        {{"-o", "a.wav", "--output=b.wav", "--seconds", "1"}, {"o=a.wav", "o=b.wav again", "seconds=1"}},
        // After "--" every word is an operand.
        {{"--", "-f", "--seconds"}, {"operand=-f", "operand=--seconds"}},
        // A value missing at the end, a flag given a value, and look-alikes are not taken.
        {{"-o"}, {"o=(missing)"}},
        {{"--force=yes", "--forced", "--seconds5", "-fo"}, {"unknown=--force=yes", "unknown=--forced", "unknown=--seconds5", "unknown=-fo"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // The walk checks only how words are split, not what they mean: --seconds=1e3 followed by
        // --seconds= gives "seconds=1e3" and then "seconds= again", with no complaint about the
        // empty number.
        EXPECT_EQ(walk(c.words), c.seen) << testing::PrintToString(c.words);
    }
}

TEST(ParseSeconds, TakesPositiveDecimalsWithinTheLimit) {
    // The limit itself is accepted, as 86400 shows. Each expected value has an exact binary form,
    // so the comparison below can be exact too.
    const std::vector<std::pair<std::string, double>> good = {
        {"1", 1.0}, {"0.5", 0.5}, {".25", 0.25}, {"1e3", 1000.0}, {"+2", 2.0}, {"86400", 86400.0}, {"2.5E1", 25.0}};
    for (const auto& [text, expected] : good) {
        // No case expects -1, so a parse that returns true without storing its result fails the
        // comparison.
        double seconds = -1;
        std::string reason;
        EXPECT_TRUE(parseSeconds("--seconds", text.c_str(), longestSeconds, &seconds, &reason)) << text << ": " << reason;
        EXPECT_EQ(seconds, expected) << text;
    }
}

TEST(ParseSeconds, RefusesWithTheOptionTheRangeAndTheText) {
    // Zero is outside the range, and 86400.001 lies just past its upper end. 1e999 overflows a
    // double, and nan compares false with both limits, so a plain "below or above" check would let
    // it through. The hexadecimal, inf and leading-space forms are ones that strtod accepts, so
    // the parser has to be stricter than that.
    const std::vector<std::string> bad = {"0",   "-1",  "0.0",  "1e19", "1e300", "1e999", "86400.001", "inf", "nan",
                                          "0x10", " 5", "5 ",   "5s",   "",      ".",     "1e",        "--1", "1,5"};
    for (const std::string& text : bad) {
        // 7 would itself be a valid answer, so finding it afterwards shows that a refused text
        // leaves the caller's value alone.
        double seconds = 7;
        std::string reason;
        EXPECT_FALSE(parseSeconds("--seconds", text.c_str(), longestSeconds, &seconds, &reason)) << text;
        // The refused text is repeated unchanged at the end, spaces included; for the empty text
        // the message simply ends after "not ".
        EXPECT_EQ(reason, "--seconds wants a number of seconds above 0 and at most 86400, not " + text);
        EXPECT_EQ(seconds, 7) << "left as it was: " << text;
    }
}

TEST(ParseTime, TakesSecondsOrMinutesAndSeconds) {
    struct Case {
        const char* text;
        bool ok;
        double seconds;
    };
    // Unlike parseSeconds, a time may be 0 but may not use an exponent. 01:02:03 is 1 * 3600 + 2 *
    // 60 + 3 = 3723 seconds. After a colon the seconds must stay below 60, so 1:60 is refused, and
    // 90000 fails because it exceeds the 86400 passed as the limit.
    const Case cases[] = {
        {"0", true, 0},        {"12.5", true, 12.5},    {"1:05.5", true, 65.5}, {"01:02:03", true, 3723},
        {"0:59.9", true, 59.9}, {"1:60", false, 0},     {"1:", false, 0},       {":30", false, 0},
        {"-3", false, 0},      {"1e3", false, 0},       {"1:2:3:4", false, 0},  {"inf", false, 0},
        {"90000", false, 0},   {"", false, 0},
    };
    for (const Case& c : cases) {
        double seconds = -1;
        std::string reason;
        EXPECT_EQ(parseTime("--start", c.text, 86400, &seconds, &reason), c.ok) << c.text;
        if (c.ok) {
            // Values such as 59.9 have no exact binary form, so a few units in the last place are
            // allowed here.
            EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.text;
        } else {
            // The limit of 86400 seconds is worded as a clock time, 24:00:00.
            EXPECT_EQ(reason, std::string("--start wants a time as seconds (12.5) or minutes and seconds "
                                                 "(1:05.5), from 0 to 24:00:00, not ") + c.text);
        }
    }
}

TEST(ParseWholeNumber, ChecksDigitsRangeAndOverflow) {
    long long number = 0;
    std::string reason;
    EXPECT_TRUE(parseWholeNumber("--blocks", "250", 1, 1000, &number, &reason));
    EXPECT_EQ(number, 250);
    // A leading plus is accepted, and the lower limit of 1 belongs to the range.
    EXPECT_TRUE(parseWholeNumber("--blocks", "+1", 1, 1000, &number, &reason));
    EXPECT_EQ(number, 1);
    // 0 and 1001 lie one step outside each end. The twenty-digit numbers exceed what a long long
    // holds in either direction, so they must be refused as overflow instead of wrapping or being
    // clamped into the range.
    for (const std::string text : {"0", "1001", "-5", "1.5", "1e3", "", "12x", "99999999999999999999", "-99999999999999999999"}) {
        number = 42;
        EXPECT_FALSE(parseWholeNumber("--blocks", text.c_str(), 1, 1000, &number, &reason)) << text;
        // The same string serves every round, so an exact match also shows that each message
        // replaces the one before it.
        EXPECT_EQ(reason, "--blocks wants a whole number from 1 to 1000, not " + text);
        EXPECT_EQ(number, 42);
    }
}

TEST(CommonOptions, HelpVersionAndTheLastVerbosityGiven) {
    // Three verbosity words compete here, and the last one, --quiet, decides. --force is no common
    // option and must be left for the tool to handle.
    std::vector<std::string> words = {"tool", "-q", "--verbose", "--quiet", "-V", "-h", "--force"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    ArgumentReader reader(static_cast<int>(argv.size()), argv.data());
    CommonOptions options;
    std::vector<bool> taken;
    while (reader.next()) taken.push_back(takeCommonOption(reader, &options));
    // The parentheses around the braced list keep the macro from splitting it at its commas.
    EXPECT_EQ(taken, (std::vector<bool>{true, true, true, true, true, false}));
    EXPECT_EQ(options.verbosity, Verbosity::quiet);
    // Help and version are merely noted: reading went on past -V and -h as far as --force.
    EXPECT_TRUE(options.help);
    EXPECT_TRUE(options.version);
    for (const char* name : {"--quiet", "--verbose", "--version", "--help"}) {
        EXPECT_NE(std::string(commonOptionsHelp()).find(name), std::string::npos) << name;
    }
}

}  // namespace
