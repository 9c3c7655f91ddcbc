// --info's two forms: the lines a person reads, and JSON whose strings stay valid whatever bytes
// a module's texts hold.
#include <gtest/gtest.h>

#include <string>

#include "tools/common/module_info.h"

using namespace duskwind;

namespace {

// Both tests start from this one module, so the text and the JSON are checked against the same
// values. Its three instruments hold a looped 16-bit sample, a nameless sample that leaves bits
// and loop unset, and no sample. The first test compares the whole text; the second checks
// jsonString by itself, then looks for pieces of the JSON.
ModuleInfo smallModule() {
    ModuleInfo info;
    info.path = "songs/dusk.xm";
    info.title = "Dusk theme";
    info.tracker = "FastTracker v2.00";
    info.durationSeconds = 83.25;
    info.channels = 8;
    info.songLength = 12;
    info.restart = 2;
    info.patterns = 9;
    info.speed = 6;
    info.bpm = 125;
    info.linear = true;
    SampleInfo bass;
    bass.name = "bass c-3";
    bass.frames = 12000;
    bass.bits = 16;
    bass.loop = SampleInfo::Loop::forward;
    bass.loopStart = 2000;
    bass.loopLength = 10000;
    bass.volume = 64;
    SampleInfo hat;
    hat.name = "";
    hat.frames = 800;
    hat.volume = 40;
    info.instruments = {{"bass", {bass}}, {"drums", {hat}}, {"empty", {}}};
    return info;
}

TEST(ModuleInfo, LinesForAPerson) {
    // 83.25 seconds print as 1:23.250. The empty instrument counts among the 3, samples add up as
    // 1 + 1 + 0 = 2, and sample numbers start again at 1 in each instrument. The nameless sample's
    // line ends at its volume, without trailing spaces.
    EXPECT_EQ(formatModuleInfo(smallModule()),
              "module       songs/dusk.xm\n"
              "title        Dusk theme\n"
              "tracker      FastTracker v2.00\n"
              "duration     1:23.250\n"
              "channels     8\n"
              "song length  12 order positions, restart at 2\n"
              "patterns     9\n"
              "speed / BPM  6 / 125\n"
              "frequencies  linear table\n"
              "instruments  3, with 2 samples\n"
              "    1 bass\n"
              "         1    12000 frames  16-bit  loop forward 2000+10000  vol 64  bass c-3\n"
              "    2 drums\n"
              "         1      800 frames   8-bit  loop none  vol 40\n"
              "    3 empty\n");
}

TEST(ModuleInfo, JsonStringsAreEscapedAndValidUtf8) {
    const struct {
        std::string text, json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
        {"a\nb\x1b[31m\x7f", "\"a\\u000ab\\u001b[31m\\u007f\""},
        {"caf\xc3\xa9 \xe9\xff", "\"caf\xc3\xa9 \\ufffd\\ufffd\""},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << c.text;
    ModuleInfo info = smallModule();
    // A negative duration stands for unknown: the key stays and its value is null.
    info.durationSeconds = -1;
    const std::string json = moduleInfoJson(info);
    // 117 is the exact length of the expected start, so a change to these texts needs a new count.
    EXPECT_EQ(json.substr(0, 117),
              "{\"path\": \"songs/dusk.xm\", \"title\": \"Dusk theme\", \"tracker\": \"FastTracker v2.00\", "
              "\"duration_seconds\": null, \"channels\"");
    EXPECT_NE(json.find("{\"number\": 1, \"name\": \"bass\", \"samples\": [{\"name\": \"bass c-3\", \"frames\": 12000, "
                        "\"bits\": 16, \"loop\": \"forward\", \"loop_start\": 2000, \"loop_length\": 10000"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"number\": 3, \"name\": \"empty\", \"samples\": []}]}\n"), std::string::npos) << json;
}

}  // namespace
