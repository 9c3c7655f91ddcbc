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
    std::rewind(stream);
    std::string text;
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) text += static_cast<char>(c);
    return text;
}

struct Streams {
    Streams() : info(std::tmpfile()), errors(std::tmpfile()) {}
    ~Streams() {
        std::fclose(info);
        std::fclose(errors);
    }
    Messages messages(Verbosity verbosity) const { return Messages{"xmtool", verbosity, info, errors}; }
    std::FILE* info;
    std::FILE* errors;
};

void sayEverything(const Messages& messages) {
    printError(messages, "song.xm", "is a directory");
    printError(messages, "", "no module given");
    printUsageError(messages, "unknown option --loud");
    printWarning(messages, "song.xm", "uses E commands");
    printInfo(messages, "channels     4");
    printDetail(messages, "rate         44100");
}

TEST(Messages, EachVerbosityShowsItsLines) {
    const std::string errors = "xmtool: song.xm: is a directory\n"
                               "xmtool: no module given\n"
                               "xmtool: unknown option --loud\n"
                               "xmtool: try --help\n";
    const std::string warning = "xmtool: song.xm: warning: uses E commands\n";
    struct Case {
        Verbosity verbosity;
        std::string errors, info;
    };
    const Case cases[] = {
        {Verbosity::quiet, errors, ""},
        {Verbosity::normal, errors + warning, "channels     4\n"},
        {Verbosity::verbose, errors + warning, "channels     4\nrate         44100\n"},
    };
    for (const Case& c : cases) {
        Streams streams;
        ASSERT_NE(streams.info, nullptr);
        ASSERT_NE(streams.errors, nullptr);
        sayEverything(streams.messages(c.verbosity));
        EXPECT_EQ(contents(streams.errors), c.errors) << static_cast<int>(c.verbosity);
        EXPECT_EQ(contents(streams.info), c.info) << static_cast<int>(c.verbosity);
    }
}

TEST(Messages, SystemReasonsAndTheVersionLine) {
    EXPECT_EQ(systemReason(ENOENT), "No such file or directory");
    Streams streams;
    printVersion(streams.info, "xmtool");
    EXPECT_EQ(contents(streams.info), std::string("xmtool (Duskwind) ") + toolVersion() + "\n");
    EXPECT_STREQ(toolVersion(), "1.0.0");
}

}  // namespace
