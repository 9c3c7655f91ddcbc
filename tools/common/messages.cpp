// The tools' one error style and the verbosity levels over two streams.
#include "tools/common/messages.h"

#include <cstring>

namespace duskwind {

namespace {

void printLine(std::FILE* to, const std::string& line) {
    std::fputs(line.c_str(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

std::string prefixed(const Messages& messages, const std::string& subject, const std::string& text) {
    std::string line = messages.tool;
    line += ": ";
    if (!subject.empty()) {
        line += subject;
        line += ": ";
    }
    return line + text;
}

}  // namespace

void printError(const Messages& messages, const std::string& subject, const std::string& reason) {
    printLine(messages.errors, prefixed(messages, subject, reason));
}

void printUsageError(const Messages& messages, const std::string& message) {
    printLine(messages.errors, prefixed(messages, "", message));
    printLine(messages.errors, prefixed(messages, "", "try --help"));
}

void printWarning(const Messages& messages, const std::string& subject, const std::string& text) {
    if (messages.verbosity != Verbosity::quiet) {
        printLine(messages.errors, prefixed(messages, subject, "warning: " + text));
    }
}

void printInfo(const Messages& messages, const std::string& line) {
    if (messages.verbosity != Verbosity::quiet) {
        printLine(messages.info, line);
    }
}

void printDetail(const Messages& messages, const std::string& line) {
    if (messages.verbosity == Verbosity::verbose) {
        printLine(messages.info, line);
    }
}

std::string systemReason(int errorNumber) { return std::strerror(errorNumber); }

}  // namespace duskwind
