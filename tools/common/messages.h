// How the tools speak: one error style for every refusal ("TOOL: SUBJECT: reason", one line),
// usage errors followed by the hint to --help, warnings, and the information lines that --quiet
// silences and --verbose extends. Main thread only.
#pragma once

#include <cstddef>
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

// Every line below is shown through shownText (an information line of several lines piece by
// piece), so outside text in a subject, a reason or a line cannot break the line or reach the
// terminal as control bytes.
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
// Output the user asked for (--positions, --info) on the information stream: not chatter, so
// --quiet does not silence it.
void printAnswer(const Messages& messages, const std::string& line);

// Outside text (a path, a module's name, a word of the command line) as a message may show it
// on a terminal: unchanged when it holds only printable characters (valid UTF-8 from U+00A0 on
// counts as printable); otherwise control bytes and bytes of no valid UTF-8 sequence become
// escapes (\n, \t, \r, \e, \xHH) and a backslash becomes \\, so that a line stays one line,
// no escape sequence reaches the terminal, and the escaped text is unambiguous.
std::string shownText(const std::string& text);
// The length of the valid UTF-8 sequence of a printable character beyond ASCII at text[at]
// (U+00A0 on), or 0.
std::size_t printableUtf8Length(const std::string& text, std::size_t at);

// The system's text for an error number, as the C library gives it.
std::string systemReason(int errorNumber);

}  // namespace duskwind
