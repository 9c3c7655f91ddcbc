// The command-line reader, its range-checked numbers and the options every tool shares.
#include "tools/common/arguments.h"

#include "tools/common/tool_version.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace duskwind {

// The tools' limit is the 24 hours of music the engine measures a song for (dw_player_duration).
static_assert(longestSeconds == 24 * 60 * 60);

namespace {

bool named(const char* word, const char* longName, const char* shortName) {
    return std::strcmp(word, longName) == 0 || (shortName != nullptr && std::strcmp(word, shortName) == 0);
}

// Only plain decimal text: strtod alone would also take hexadecimal, "inf", "nan" and leading
// blanks, none of which a user means as a count.
bool isDecimalText(const char* text, bool fraction) {
    // A sign is stepped over here, so a negative number gets through and the caller's range check
    // decides on it. The sign is no digit, so an empty text or a lone "-" ends with digits still
    // false and is refused.
    if (*text == '+' || *text == '-') ++text;
    bool digits = false;
    for (; *text != '\0'; ++text) {
        const char c = *text;
        if (c >= '0' && c <= '9') {
            // With fraction set this checks only which characters occur, not their order: "1-2"
            // passes and is refused later, when strtod stops at the second sign and leaves text
            // unread.
            digits = true;
        } else if (!fraction || (c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-')) {
            return false;
        }
    }
    return digits;
}

std::string formatLimit(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

bool smallWholeNumber(const std::string& text, int* value) {
    // Three digits at most keep atoi from overflowing. A sign or an empty text is refused too; the
    // range is the caller's to check.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = std::atoi(text.c_str());
    return true;
}

}  // namespace

// Turns channels counted from 1 into sorted, distinct indexes counted from 0: "1,3-5" gives 0, 2,
// 3, 4, and "2,1-2" gives 0, 1. The vector is cleared first and filled item by item, so after a
// false return it may hold the items before the bad one.
bool parseChannelList(const std::string& option, const char* text, std::vector<int>* channels, std::string* reason) {
    const std::string list = text;
    channels->clear();
    std::size_t start = 0;
    bool ok = !list.empty();
    // The <= matters: after "1," start equals the size, and one more pass reads an empty item and
    // refuses the list. After a proper last item start is one past the size and the loop ends.
    while (ok && start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string item = list.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        int low = 0, high = 0;
        // A single number becomes a range of one. An item is split at its first dash only, so in
        // "1-2-3" the second half is "2-3", which is no whole number.
        ok = dash == std::string::npos ? smallWholeNumber(item, &low) && (high = low, true)
                                       : smallWholeNumber(item.substr(0, dash), &low) &&
                                             smallWholeNumber(item.substr(dash + 1), &high);
        ok = ok && low >= 1 && high <= 32 && low <= high;
        for (int channel = low; ok && channel <= high; ++channel) channels->push_back(channel - 1);
        start = comma + 1;
    }
    if (!ok) {
        *reason = option + " wants channels from 1 to 32 as a list such as 1,3-5, not " + list;
        return false;
    }
    std::sort(channels->begin(), channels->end());
    channels->erase(std::unique(channels->begin(), channels->end()), channels->end());
    return true;
}

bool ArgumentReader::next() {
    if (index_ + 1 >= argc_) {
        // At the end the index rests on the last argument rather than past it, so it stays a valid
        // place in argv_.
        index_ = argc_ > 0 ? argc_ - 1 : 0;
        return false;
    }
    ++index_;
    option_.clear();
    attached_ = nullptr;
    // The first "--" is swallowed and makes each later word an operand; a second "--" is then
    // returned as an operand itself.
    if (!optionsEnded_ && std::strcmp(argv_[index_], "--") == 0) {
        optionsEnded_ = true;
        return next();
    }
    return true;
}

bool ArgumentReader::isOperand() const {
    const char* current = word();
    // A lone "-" and an empty word count as operands.
    return optionsEnded_ || current[0] != '-' || current[1] == '\0';
}

bool ArgumentReader::isFlag(const char* longName, const char* shortName) const {
    return !isOperand() && named(word(), longName, shortName);
}

// Unlike isFlag, a match here changes the reader: it keeps the spelling for messages, any value
// after "=", and the name as seen. Ask once per word for an option, since a second match on the
// same word would count as a repeat.
bool ArgumentReader::isOption(const char* longName, const char* shortName) {
    if (isOperand()) return false;
    const char* current = word();
    const std::size_t length = std::strlen(longName);
    if (named(current, longName, shortName)) {
        option_ = current;
        attached_ = nullptr;
    } else if (std::strncmp(current, longName, length) == 0 && current[length] == '=') {
        option_ = longName;
        attached_ = current + length + 1;
    } else {
        return false;
    }
    // Repeats are tracked under the long name, so the short and long spellings of one option count
    // as the same.
    repeated_ = std::find(seen_.begin(), seen_.end(), longName) != seen_.end();
    if (!repeated_) seen_.emplace_back(longName);
    return true;
}

std::string repeatedOptionReason(const ArgumentReader& reader) {
    return reader.optionName() + " given more than once: give it once";
}

// Call once per matched option: without an attached value each call consumes another argument,
// which next() then passes over. That argument is taken even if it starts with a dash, so a value
// such as -6 works. Null means the arguments ran out; "=" with nothing after it gives an empty
// text.
const char* ArgumentReader::value() {
    if (attached_ != nullptr) return attached_;
    if (index_ + 1 >= argc_) return nullptr;
    return argv_[++index_];
}

bool parseSeconds(const std::string& option, const char* text, double most, double* seconds, std::string* reason) {
    char* end = nullptr;
    errno = 0;
    const double parsed = isDecimalText(text, true) ? std::strtod(text, &end) : 0.0;
    // A null end means the text was refused before strtod ran. A number too large for a double
    // comes back infinite and fails the finite check.
    if (end == nullptr || *end != '\0' || !std::isfinite(parsed) || !(parsed > 0.0) || parsed > most) {
        *reason = option + " wants a number of seconds above 0 and at most " + formatLimit(most) + ", not " + text;
        return false;
    }
    *seconds = parsed;
    return true;
}

bool parseTime(const std::string& option, const char* text, double most, double* seconds, std::string* reason) {
    // Fields split at the colons: whole numbers but for the last, which may have a fraction.
    std::vector<std::string> fields(1);
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == ':') {
            fields.emplace_back();
        } else {
            fields.back() += *c;
        }
    }
    double total = 0;
    bool ok = fields.size() <= 3;
    for (std::size_t k = 0; ok && k < fields.size(); ++k) {
        const std::string& field = fields[k];
        const bool last = k + 1 == fields.size();
        ok = !field.empty() && field.find_first_not_of(last ? "0123456789." : "0123456789") == std::string::npos &&
             field.front() != '.' && std::count(field.begin(), field.end(), '.') <= 1;
        if (!ok) break;
        const double value = std::strtod(field.c_str(), nullptr);
        // Only the first field may reach 60, so "90:00" is 5400 seconds while "1:75" is refused.
        ok = k == 0 || value < 60.0;
        // Each further field moves the earlier ones up by a factor of 60: "1:02:03" goes 1, 62,
        // 3723.
        total = total * 60.0 + value;
    }
    if (!ok || !std::isfinite(total) || total > most) {
        const auto whole = static_cast<long long>(most);
        char limit[32];
        std::snprintf(limit, sizeof limit, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
        *reason = option + " wants a time as seconds (12.5) or minutes and seconds (1:05.5), from 0 to " + limit +
                  ", not " + text;
        return false;
    }
    *seconds = total;
    return true;
}

bool parseWholeNumber(const std::string& option, const char* text, long long lowest, long long highest,
                      long long* number, std::string* reason) {
    char* end = nullptr;
    errno = 0;
    const long long parsed = isDecimalText(text, false) ? std::strtoll(text, &end, 10) : 0;
    // On overflow strtoll returns the nearest limit of long long, which could lie within the
    // caller's range; ERANGE tells it apart, which is why errno is cleared first.
    if (end == nullptr || *end != '\0' || errno == ERANGE || parsed < lowest || parsed > highest) {
        *reason = option + " wants a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest) +
                  ", not " + text;
        return false;
    }
    *number = parsed;
    return true;
}

// Only records the choice and prints nothing; false leaves the word for the caller to try. Quiet
// and verbose share one setting, so the later of the two wins.
bool takeCommonOption(const ArgumentReader& reader, CommonOptions* options) {
    if (reader.isFlag("--help", "-h")) {
        options->help = true;
    } else if (reader.isFlag("--version", "-V")) {
        options->version = true;
    } else if (reader.isFlag("--quiet", "-q")) {
        options->verbosity = Verbosity::quiet;
    } else if (reader.isFlag("--verbose", "-v")) {
        options->verbosity = Verbosity::verbose;
    } else {
        return false;
    }
    return true;
}

// True means the request was answered, with help taking precedence when both were given.
bool answerHelpOrVersion(const CommonOptions& options, const char* tool, const std::string& usage) {
    if (options.help) {
        std::fputs(usage.c_str(), stdout);
    } else if (options.version) {
        printVersion(stdout, tool);
    } else {
        return false;
    }
    return true;
}

const char* commonOptionsHelp() {
    return "  -q, --quiet    print nothing but errors\n"
           "  -v, --verbose  print more detail\n"
           "  -V, --version  print the version and exit\n"
           "  -h, --help     print this text and exit\n";
}

bool parseGain(const char* text, double* decibels, std::string* reason) {
    const std::string value = text;
    std::size_t digits = value.find_first_not_of("+-") ;
    // Text without any digit or dot, such as "" or "-", gives npos and fails the first test, so
    // value[digits] is read only at a valid position. At most one sign may lead: "-6" has digits
    // at 1, "--6" at 2 and is refused.
    bool ok = digits <= 1 && digits < value.size() &&
              value.find_first_not_of("0123456789.", digits) == std::string::npos &&
              std::count(value.begin(), value.end(), '.') <= 1 && value[digits] != '.';
    const double parsed = ok ? std::strtod(value.c_str(), nullptr) : 0.0;
    if (!ok || !(parsed >= lowestGainDb && parsed <= highestGainDb)) {
        *reason = "--gain wants decibels from -60 to +24 (such as -6 or 3.5), not " + value;
        return false;
    }
    *decibels = parsed;
    return true;
}

}  // namespace duskwind
