// How the tools speak: one error style for every refusal ("TOOL: SUBJECT: reason", one line),
// usage errors followed by the hint to --help, warnings, and the information lines that --quiet
// silences and --verbose extends. Main thread only.
#pragma once

#include <cstdio>
#include <string>

namespace duskwind {

enum class Verbosity { quiet, normal, verbose };

// Where a tool's lines go. The information lines (summary, positions) go to standard error
// instead of standard output when standard output carries the rendered audio.
struct Messages {
    const char* tool = "";
    Verbosity verbosity = Verbosity::normal;
    std::FILE* info = stdout;
    std::FILE* errors = stderr;
};

// "TOOL: SUBJECT: reason", or "TOOL: reason" when the subject is empty. Always shown.
void printError(const Messages& messages, const std::string& subject, const std::string& reason);
// "TOOL: message" and "TOOL: try --help". Always shown.
void printUsageError(const Messages& messages, const std::string& message);
// "TOOL: SUBJECT: warning: text". Silenced by --quiet.
void printWarning(const Messages& messages, const std::string& subject, const std::string& text);
// An information line (a newline is added). Silenced by --quiet.
void printInfo(const Messages& messages, const std::string& line);
// A line only --verbose shows.
void printDetail(const Messages& messages, const std::string& line);

// The system's text for an error number, as the C library gives it.
std::string systemReason(int errorNumber);

}  // namespace duskwind
