// The command-line reader, its range-checked numbers and the options every tool shares.
#include "tools/common/arguments.h"

#include "tools/common/tool_version.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace duskwind {

namespace {

bool named(const char* word, const char* longName, const char* shortName) {
    return std::strcmp(word, longName) == 0 || (shortName != nullptr && std::strcmp(word, shortName) == 0);
}

// Only plain decimal text: strtod alone would also take hexadecimal, "inf", "nan" and leading
// blanks, none of which a user means as a count.
bool isDecimalText(const char* text, bool fraction) {
    if (*text == '+' || *text == '-') ++text;
    bool digits = false;
    for (; *text != '\0'; ++text) {
        const char c = *text;
        if (c >= '0' && c <= '9') {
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

}  // namespace

bool ArgumentReader::next() {
    if (index_ + 1 >= argc_) {
        index_ = argc_ > 0 ? argc_ - 1 : 0;
        return false;
    }
    ++index_;
    option_.clear();
    attached_ = nullptr;
    if (!optionsEnded_ && std::strcmp(argv_[index_], "--") == 0) {
        optionsEnded_ = true;
        return next();
    }
    return true;
}

bool ArgumentReader::isOperand() const {
    const char* current = word();
    return optionsEnded_ || current[0] != '-' || current[1] == '\0';
}

bool ArgumentReader::isFlag(const char* longName, const char* shortName) const {
    return !isOperand() && named(word(), longName, shortName);
}

bool ArgumentReader::isOption(const char* longName, const char* shortName) {
    if (isOperand()) return false;
    const char* current = word();
    if (named(current, longName, shortName)) {
        option_ = current;
        attached_ = nullptr;
        return true;
    }
    const std::size_t length = std::strlen(longName);
    if (std::strncmp(current, longName, length) == 0 && current[length] == '=') {
        option_ = longName;
        attached_ = current + length + 1;
        return true;
    }
    return false;
}

const char* ArgumentReader::value() {
    if (attached_ != nullptr) return attached_;
    if (index_ + 1 >= argc_) return nullptr;
    return argv_[++index_];
}

bool parseSeconds(const std::string& option, const char* text, double most, double* seconds, std::string* reason) {
    char* end = nullptr;
    errno = 0;
    const double parsed = isDecimalText(text, true) ? std::strtod(text, &end) : 0.0;
    if (end == nullptr || *end != '\0' || !std::isfinite(parsed) || !(parsed > 0.0) || parsed > most) {
        *reason = option + " wants a number of seconds above 0 and at most " + formatLimit(most) + ", not " + text;
        return false;
    }
    *seconds = parsed;
    return true;
}

bool parseWholeNumber(const std::string& option, const char* text, long long lowest, long long highest,
                      long long* number, std::string* reason) {
    char* end = nullptr;
    errno = 0;
    const long long parsed = isDecimalText(text, false) ? std::strtoll(text, &end, 10) : 0;
    if (end == nullptr || *end != '\0' || errno == ERANGE || parsed < lowest || parsed > highest) {
        *reason = option + " wants a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest) +
                  ", not " + text;
        return false;
    }
    *number = parsed;
    return true;
}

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

}  // namespace duskwind
