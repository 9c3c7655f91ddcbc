// The one summary format: every line of it for a looping song, what changes for a song that
// never jumps back, a name that tries to reach the terminal, and the duration's rounding.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/common/module_summary.h"

using namespace duskwind;

namespace {

// Each test takes a fresh copy of one looping song's summary, changes a few fields and looks at
// the text formatSummary makes of it. Fields that are empty or negative drop their line, while
// loopsBack and passEnd choose how the duration line ends. The last test calls formatDuration
// directly for the rounding and the step from minutes to hours.
ModuleSummary dusk() {
    ModuleSummary summary;
    summary.name = "Dusk theme";
    summary.channels = 12;
    summary.songLength = 20;
    summary.restart = 2;
    summary.patterns = 18;
    summary.instruments = 9;
    summary.speed = 6;
    summary.bpm = 125;
    summary.linear = true;
    summary.durationSeconds = 154.12;
    summary.loopsBack = true;
    return summary;
}

TEST(ModuleSummary, EveryLineInOneColumn) {
    EXPECT_EQ(formatSummary("music/song.xm", dusk()),
              "module       music/song.xm\n"
              "name         Dusk theme\n"
              "channels     12\n"
              "song length  20 order positions, restart at 2\n"
              "patterns     18\n"
              "instruments  9\n"
              "speed / BPM  6 / 125\n"
              "frequencies  linear table\n"
              "duration     2:34.120 to the first jump back\n");
    ModuleSummary described = dusk();
    // A passEnd text takes the place of "to the first jump back" after the duration.
    described.passEnd = "to the end of the order list, which goes on at order 2";
    EXPECT_NE(formatSummary("a.xm", described)
                  .find("duration     2:34.120 to the end of the order list, which goes on at order 2\n"),
              std::string::npos);
}

TEST(ModuleSummary, NamelessUnknownLengthAndNeverJumpingBack) {
    ModuleSummary summary = dusk();
    summary.name.clear();
    summary.linear = false;
    summary.durationSeconds = -1;
    const std::string unknown = formatSummary("a.xm", summary);
    // These searches cover the whole text, so they work because the path "a.xm" and the other
    // labels contain neither word.
    EXPECT_EQ(unknown.find("name"), std::string::npos) << unknown;
    EXPECT_EQ(unknown.find("duration"), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("frequencies  Amiga table\n"), std::string::npos) << unknown;

    summary.durationSeconds = 86400;
    summary.loopsBack = false;
    EXPECT_NE(formatSummary("a.xm", summary).find("duration     24:00:00.000 or more: the song never jumps back\n"),
              std::string::npos);
    // For a song that does not loop back, passEnd replaces the words after "or more:", and the
    // duration before them stays.
    summary.passEnd = "no jump back within the rows a measure runs";
    EXPECT_NE(formatSummary("a.xm", summary).find("24:00:00.000 or more: no jump back within the rows a measure runs\n"),
              std::string::npos);
}

TEST(ModuleSummary, ControlBytesInTheNameAreEscaped) {
    ModuleSummary summary = dusk();
    // The space after \x07 ends that escape; without it the compiler would take the hex digits of
    // "caf" into the number. In the output ESC becomes \e, other control bytes become \x with two
    // capital hex digits, and the UTF-8 letter stays.
    summary.name = "\x1b]0;owned\x07 caf\xc3\xa9\x7f";
    EXPECT_NE(formatSummary("a.xm", summary).find("name         \\e]0;owned\\x07 caf\xc3\xa9\\x7F\n"), std::string::npos);
}

TEST(ModuleSummary, DurationsRoundToTheMillisecond) {
    // Rounding has to come before the split into minutes and seconds: 59.9996 rounds to 60000 ms
    // and carries to 1:00.000, not 0:60.000. Hours appear from 3600 seconds on, so 3723.5 gives
    // 1:02:03.500, and a negative duration counts as zero.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0:00.000"},       {0.0004, "0:00.000"},        {0.0005, "0:00.001"},  {59.9996, "1:00.000"},
        {154.12, "2:34.120"},    {3599.9994, "59:59.999"},    {3600, "1:00:00.000"}, {3723.5, "1:02:03.500"},
        {86400, "24:00:00.000"}, {-3, "0:00.000"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(formatDuration(seconds), text) << seconds;
    }
}

}  // namespace
