// Reading a tool's command line: options before, between or after the operands, values as
// "--name value" or "--name=value", "--" ending the options, numbers checked against their range
// with a message that names the option and the range, and the options every tool shares
// (--help, --version, --quiet, --verbose).
#pragma once

#include <string>
#include <vector>

#include "tools/common/messages.h"

namespace duskwind {

// The longest stretch a tool renders or plays on request: 24 hours, the horizon within which the
// library looks for a song's duration (dw_player_duration). At the highest rate (384000 Hz) that
// is 3.3e10 frames, far inside 64-bit frame counts, so no arithmetic on a checked value can
// overflow.
constexpr double longestSeconds = 24 * 60 * 60;

class ArgumentReader {
public:
    ArgumentReader(int argc, char** argv) : argc_(argc), argv_(argv) {}

    // Moves to the next word; false when none is left.
    bool next();
    // The current word.
    const char* word() const { return argv_[index_]; }
    // The current word is an operand: not an option, "-" alone, or any word after "--".
    bool isOperand() const;
    // The current word is exactly this flag (a flag takes no value).
    bool isFlag(const char* longName, const char* shortName = nullptr) const;
    // The current word is this option with a value, given as "--name=value" or as the next word.
    bool isOption(const char* longName, const char* shortName = nullptr);
    // The value of the option just matched by isOption; null when the command line ends first.
    const char* value();
    // The option just matched by isOption, as it was written without its value.
    const std::string& optionName() const { return option_; }
    // The option just matched by isOption was matched before on this command line: a value
    // given twice is refused, as the user cannot have meant both.
    bool repeated() const { return repeated_; }

private:
    int argc_;
    char** argv_;
    int index_ = 0;
    bool optionsEnded_ = false;
    std::string option_;
    const char* attached_ = nullptr;
    bool repeated_ = false;
    std::vector<std::string> seen_;  // the long names of the options matched so far
};

// "--name given more than once (...): give it once", for a repeated option.
std::string repeatedOptionReason(const ArgumentReader& reader);

// A number of seconds above 0 and at most `most`, in decimal notation (an exponent allowed).
// On failure, reason says what the option wants and what it got.
bool parseSeconds(const std::string& option, const char* text, double most, double* seconds, std::string* reason);
// A time of the song from 0 to `most` seconds: seconds ("12.5"), minutes and seconds ("1:05.5")
// or hours, minutes and seconds ("1:02:03"), each field after the first below 60. On failure,
// reason says what the option wants and what it got.
bool parseTime(const std::string& option, const char* text, double most, double* seconds, std::string* reason);
constexpr double lowestGainDb = -60;
constexpr double highestGainDb = 24;
// A gain such as "-6", "+3.5" or "0", from lowestGainDb to highestGainDb; false with the reason.
bool parseGain(const char* text, double* decibels, std::string* reason);
// Channels counted from 1 as "1,3-5": each from 1 to 32, ranges low to high; false with the
// reason. The result is sorted, each channel once, counted from 0.
bool parseChannelList(const std::string& option, const char* text, std::vector<int>* channels, std::string* reason);
// A whole decimal number from lowest to highest; on failure, reason as above.
bool parseWholeNumber(const std::string& option, const char* text, long long lowest, long long highest,
                      long long* number, std::string* reason);

struct CommonOptions {
    bool help = false;
    bool version = false;
    Verbosity verbosity = Verbosity::normal;  // the last of --quiet and --verbose wins
};

// Takes --help (-h), --version (-V), --quiet (-q) or --verbose (-v) when the reader stands on one.
bool takeCommonOption(const ArgumentReader& reader, CommonOptions* options);
// The lines --help shows for the shared options, for a tool's usage text.
const char* commonOptionsHelp();
// Answers --help (the usage on standard output) or --version; false when neither was asked.
bool answerHelpOrVersion(const CommonOptions& options, const char* tool, const std::string& usage);

}  // namespace duskwind
