// The FT2 mode on the FT2 playback cases: every case rendered in the mode and judged. A case in
// expected_passes.txt must pass; a case not listed that passes is reported (as skipped) so the
// list can grow. And the judge itself on real renders: each way of reading a case catches the
// default mode's known faults, and a render spoiled on purpose (a semitone off, the player's
// channel muted) fails where the mode's own passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "duskwind/duskwind.h"
#include "tools/ft2judge/case_judge.h"
#include "tools/ft2judge/case_render.h"

using namespace duskwind;
using namespace duskwind::ft2judge;

namespace {

const std::filesystem::path caseFolder = DUSKWIND_FT2_CASES;
const char* const absent = "the FT2 playback cases are not at " DUSKWIND_FT2_CASES "; skipped";

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(caseFolder, error)) {
        if (entry.path().extension() == ".xm") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::set<std::string> expectedPasses() {
    std::set<std::string> names;
    std::ifstream list(DUSKWIND_FT2_PASS_LIST);
    for (std::string line; std::getline(list, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty() && line[0] != '#') names.insert(line);
    }
    return names;
}

std::vector<std::uint8_t> readCase(const std::string& name) {
    std::ifstream file(caseFolder / (name + ".xm"), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool present() { return std::filesystem::is_directory(caseFolder); }

TEST(Ft2Cases, PassListNamesOnlyCases) {
    if (!present()) GTEST_SKIP() << absent;
    const std::vector<std::string> names = caseNames();
    const std::set<std::string> expected = expectedPasses();
    EXPECT_FALSE(expected.empty()) << "no case read from " << DUSKWIND_FT2_PASS_LIST;
    for (const std::string& name : expected) {
        EXPECT_TRUE(std::binary_search(names.begin(), names.end(), name)) << name << " is listed but not a case";
    }
}

class Ft2Case : public testing::TestWithParam<std::string> {};

TEST_P(Ft2Case, PlaysAsTheTrackerDoes) {
    const std::string name = GetParam();
    const CaseResult result = judgeCase(readCase(name), name, PlayMode::ft2);
    if (expectedPasses().contains(name)) {
        EXPECT_TRUE(result.verdict.pass) << name << " (" << caseKindName(result.kind) << "): " << result.verdict.reason;
    } else if (result.verdict.pass) {
        GTEST_SKIP() << name << " newly passes: add it to tests/ft2/expected_passes.txt";
    } else {
        std::printf("%s is expected to fail and does: %s\n", name.c_str(), result.verdict.reason.c_str());
    }
}

std::string testName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Ft2Case, testing::ValuesIn(caseNames()), testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Ft2Case);

// The judge renders through the render core, which lets it watch the rows and hear instruments
// alone; what it judges must be what a program gets from the public API in the FT2 mode (a
// player of one pass), frame for frame, over the same first pass.
TEST(Ft2Judge, RendersWhatThePublicApiPlays) {
    if (!present()) GTEST_SKIP() << absent;
    for (const std::string& name : caseNames()) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> module = readCase(name);
        Render render;
        std::string reason;
        ASSERT_TRUE(renderModule(module, RenderRequest{}, &render, &reason)) << reason;

        dw_module* loaded = dw_module_open(module.data(), module.size(), nullptr, nullptr, 0);
        ASSERT_NE(loaded, nullptr);
        dw_player_options options;
        dw_player_options_init(&options);
        options.mode = DW_MODE_FT2;
        options.repeat_count = 0;
        dw_player* player = dw_player_create(loaded, &options, nullptr);
        dw_module_close(loaded);
        ASSERT_NE(player, nullptr);
        // One frame more than the judge's pass: a pass that ended must end there for both.
        std::vector<std::int16_t> frames(2 * (render.left.size() + 1));
        std::size_t got = 0;
        while (got < render.left.size() + 1) {
            const std::size_t n = dw_player_render(player, frames.data() + 2 * got, render.left.size() + 1 - got);
            if (n == 0) break;
            got += n;
        }
        dw_player_close(player);
        if (render.passEnded) {
            EXPECT_EQ(got, render.left.size());
        } else {
            EXPECT_EQ(got, render.left.size() + 1) << "a pass the judge stopped at its limit ends earlier";
        }
        std::size_t differing = 0;
        for (std::size_t i = 0; i < std::min(got, render.left.size()); ++i) {
            if (static_cast<float>(frames[2 * i]) / 32768.0f != render.left[i] ||
                static_cast<float>(frames[2 * i + 1]) / 32768.0f != render.right[i]) {
                ++differing;
            }
        }
        EXPECT_EQ(differing, 0u);
    }
}

// Instruments left out are silent, also where the mixer plays a short loop from its unrolled copy
// (ArpSlide's instruments 1 to 3 loop over 64 frames).
TEST(Ft2Judge, InstrumentsLeftOutAreSilent) {
    if (!present()) GTEST_SKIP() << absent;
    RenderRequest request;
    request.instruments = {99};  // none of the case's
    Render render;
    std::string reason;
    ASSERT_TRUE(renderModule(readCase("ArpSlide"), request, &render, &reason)) << reason;
    ASSERT_FALSE(render.left.empty());
    float peak = 0;
    for (std::size_t i = 0; i < render.left.size(); ++i)
        peak = std::max({peak, std::abs(render.left[i]), std::abs(render.right[i])});
    EXPECT_EQ(peak, 0.0f);
}

// The default mode has the faults these cases were made for; each kind of reading must see its
// case's fault, in the measure that shows it.
TEST(Ft2Judge, CatchesTheDefaultModesFaultsInEveryKindOfCase) {
    if (!present()) GTEST_SKIP() << absent;
    const struct {
        const char* name;
        CaseKind kind;
        Measure measure;
    } known[] = {
        {"finetune", CaseKind::leftRight, Measure::pitch},       // E5x ignored
        {"Porta-Pickup", CaseKind::leftRight, Measure::spectrum},
        {"delay1", CaseKind::leftRight, Measure::level},         // EDx ignored
        {"E90", CaseKind::silent, Measure::silence},
        {"PanOff", CaseKind::images, Measure::level},
        {"PatLoop-Various", CaseKind::speech, Measure::order},   // E6x ignored: "fail" is heard
        {"FT2PanLaw", CaseKind::panLaw, Measure::panLaw},        // a linear pan law
    };
    for (const auto& k : known) {
        SCOPED_TRACE(k.name);
        const CaseResult result = judgeCase(readCase(k.name), k.name, PlayMode::intro);
        EXPECT_EQ(result.kind, k.kind);
        EXPECT_FALSE(result.verdict.pass);
        EXPECT_EQ(result.verdict.measure, k.measure) << result.verdict.reason;
    }
}

// Linear resampling: the signal played faster by the ratio.
std::vector<float> resampled(const std::vector<float>& x, double ratio) {
    std::vector<float> out(x.size(), 0.0f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double at = static_cast<double>(i) * ratio;
        const auto j = static_cast<std::size_t>(at);
        if (j + 1 >= x.size()) break;
        const double t = at - static_cast<double>(j);
        out[i] = static_cast<float>(x[j] * (1.0 - t) + x[j + 1] * t);
    }
    return out;
}

TEST(Ft2Judge, ASpoiledRenderOfAPassingCaseFails) {
    if (!present()) GTEST_SKIP() << absent;
    // Cases of a held, pitched note on the left (channel 0) against the recording on the right.
    const char* const candidates[] = {"finetune", "VibratoWaveforms", "TonePortamentoMemory"};
    const std::set<std::string> expected = expectedPasses();
    const char* const* found = std::find_if(std::begin(candidates), std::end(candidates),
                                            [&expected](const char* name) { return expected.contains(name); });
    if (found == std::end(candidates)) GTEST_SKIP() << "none of the pitched cases passes yet";
    const std::string name = *found;
    const std::vector<std::uint8_t> module = readCase(name);
    Render render;
    std::string reason;
    ASSERT_TRUE(renderModule(module, RenderRequest{}, &render, &reason)) << reason;
    ASSERT_TRUE(judgeLeftRight(render.left, render.right).pass);

    const Verdict sharp = judgeLeftRight(resampled(render.left, std::exp2(1.0 / 12.0)), render.right);
    EXPECT_FALSE(sharp.pass) << "a semitone sharp passes";
    EXPECT_TRUE(sharp.measure == Measure::pitch || sharp.measure == Measure::spectrum) << sharp.reason;

    // The player's channel muted through the judge's own channel selection.
    const CaseResult muted = judgeCase(module, name, PlayMode::ft2,
                                       [&module](const RenderRequest& request, Render* out, std::string* why) {
                                           RenderRequest recordingOnly = request;
                                           recordingOnly.channels = {1};
                                           return renderModule(module, recordingOnly, out, why);
                                       });
    EXPECT_FALSE(muted.verdict.pass);
    EXPECT_EQ(muted.verdict.measure, Measure::level) << muted.verdict.reason;
}

}  // namespace
