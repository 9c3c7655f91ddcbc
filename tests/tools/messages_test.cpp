// The one error style and what each verbosity lets through, read back from real streams.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "tools/common/messages.h"
#include "tools/common/tool_version.h"

using namespace duskwind;

namespace {

std::string contents(std::FILE* stream) {
    // The messages have just been written, so the position is at the end; C also requires a
    // repositioning between writing to a stream and reading from it.
    std::rewind(stream);
    std::string text;
    // The character is held as an int so that a byte of 0xFF stays distinct from EOF.
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) text += static_cast<char>(c);
    return text;
}

struct Streams {
    Streams() : info(std::tmpfile()), errors(std::tmpfile()) {}
    ~Streams() {
        std::fclose(info);
        std::fclose(errors);
    }
    // Messages holds the raw stream pointers, so it must not be used once this object has closed
    // them.
    Messages messages(Verbosity verbosity) const { return Messages{"xmtool", verbosity, info, errors}; }
    std::FILE* info;
    std::FILE* errors;
};

// One call of each kind, with errors both with and without a subject, so that the verbosity alone
// decides what arrives.
void sayEverything(const Messages& messages) {
    printError(messages, "song.xm", "is a directory");
    printError(messages, "", "no module given");
    printUsageError(messages, "unknown option --loud");
    printWarning(messages, "song.xm", "uses E commands");
    printInfo(messages, "channels     4");
    printDetail(messages, "rate         44100");
}

TEST(Messages, EachVerbosityShowsItsLines) {
    // An empty subject leaves out its colon as well, and a usage error adds a second line pointing
    // to --help.
    const std::string errors = "xmtool: song.xm: is a directory\n"
                               "xmtool: no module given\n"
                               "xmtool: unknown option --loud\n"
                               "xmtool: try --help\n";
    const std::string warning = "xmtool: song.xm: warning: uses E commands\n";
    struct Case {
        Verbosity verbosity;
        std::string errors, info;
    };
    // Errors pass at every level, quiet holds back warnings and information, and verbose adds the
    // detail line to what normal shows.
    const Case cases[] = {
        {Verbosity::quiet, errors, ""},
        {Verbosity::normal, errors + warning, "channels     4\n"},
        {Verbosity::verbose, errors + warning, "channels     4\nrate         44100\n"},
    };
    for (const Case& c : cases) {
        // Fresh streams for each case, so that no output from the previous verbosity is read
        // again.
        Streams streams;
        ASSERT_NE(streams.info, nullptr);
        ASSERT_NE(streams.errors, nullptr);
        sayEverything(streams.messages(c.verbosity));
        EXPECT_EQ(contents(streams.errors), c.errors) << static_cast<int>(c.verbosity);
        EXPECT_EQ(contents(streams.info), c.info) << static_cast<int>(c.verbosity);
    }
}

// Outside text in a message: a path with a newline and an escape sequence stays on one line and
// sends no control byte, in errors, warnings and information lines alike; printable text, UTF-8
// included, is shown as it is.
TEST(Messages, ControlBytesInOutsideTextAreEscaped) {
    // A backslash is doubled only when something else in the text needs escaping, so the Windows
    // path stays readable while a real backslash before an escaped tab cannot be mistaken for one.
    // In the last row, E9 does not begin a complete sequence, C2 9B is valid UTF-8 but encodes a
    // control character, and ED A0 80 would encode a surrogate, so all are shown as hex.
    const struct {
        std::string text, shown;
    } cases[] = {
        {"song.xm", "song.xm"},
        {"caf\xc3\xa9 \xe6\x97\xa5.xm", "caf\xc3\xa9 \xe6\x97\xa5.xm"},
        {"C:\\music\\a.xm", "C:\\music\\a.xm"},
        {"/nonexist/a\nb\x1b[31mred.wav", "/nonexist/a\\nb\\e[31mred.wav"},
        {"a\\b\tc\r", "a\\\\b\\tc\\r"},
        {"\x07\x7f\xe9\xc2\x9b\xed\xa0\x80", "\\x07\\x7F\\xE9\\xC2\\x9B\\xED\\xA0\\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(shownText(c.text), c.shown) << c.text;

    Streams streams;
    const Messages messages = streams.messages(Verbosity::normal);
    printError(messages, "/nonexist/a\nb\x1b[31mred.wav", "cannot be written");
    printWarning(messages, "x\ny.xm", "cut short");
    // A newline in information text is layout and is kept, while the escape byte beside it is
    // still made visible; in the error and warning above, the newline inside a path is escaped.
    printInfo(messages, "module       a\x1b.xm\nname         b");
    EXPECT_EQ(contents(streams.errors), "xmtool: /nonexist/a\\nb\\e[31mred.wav: cannot be written\n"
                                        "xmtool: x\\ny.xm: warning: cut short\n");
    EXPECT_EQ(contents(streams.info), "module       a\\e.xm\nname         b\n");
}

TEST(Messages, SystemReasonsAndTheVersionLine) {
    EXPECT_EQ(systemReason(ENOENT), "No such file or directory");
    Streams streams;
    printVersion(streams.info, "xmtool");
    // The expected line is built from toolVersion(), so the number itself is pinned just by the
    // next check, which has to change with each new version.
    EXPECT_EQ(contents(streams.info), std::string("xmtool (Duskwind) ") + toolVersion() + "\n");
    EXPECT_STREQ(toolVersion(), "1.0.0");
}

}  // namespace
