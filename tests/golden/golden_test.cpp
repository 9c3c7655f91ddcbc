// The engine's output pinned: every golden case renders to exactly the committed hash. A change
// of any byte, from a reshaped loop or an optimiser that drops a float rounding, fails here; the
// hashes are rewritten only on purpose (`ninja duskwind_update_golden`).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>

#include "duskwind/duskwind.h"
#include "mixer/mixer.h"
#include "resources/resource_table.h"
#include "tests/golden/golden_render.h"
#include "tests/support/sha256.h"

using namespace duskwind;

namespace {

constexpr int hashFileResource = 9000;

std::map<std::string, GoldenHash> committedHashes() {
    const ResourceData file = findResource(resourceTypeRawData, hashFileResource);
    std::map<std::string, GoldenHash> byName;
    if (!file.data) return byName;
    for (const GoldenHash& hash : parseGoldenHashes(std::string(reinterpret_cast<const char*>(file.data), file.size)))
        byName[hash.name] = hash;
    return byName;
}

TEST(Sha256, KnownDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    for (const Case& c : {Case{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                          Case{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                          Case{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
                          Case{std::string(1000, 'a'),
                               "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"}}) {
        Sha256 sha;
        // Fed in uneven pieces, so that buffering across block boundaries is exercised.
        for (std::size_t at = 0; at < c.input.size(); at += 37) sha.update(c.input.data() + at, std::min<std::size_t>(37, c.input.size() - at));
        EXPECT_EQ(sha.finishHex(), c.digest) << c.input.size();
    }
}

// Each case in each of the mixer's paths: the SSE2 path that the 32-bit Windows build relies on
// is held to the same bytes on a machine that would pick AVX2.
class GoldenRender : public ::testing::TestWithParam<std::tuple<std::string, MixerPath>> {
protected:
    void SetUp() override {
        before = currentMixerPath();
        if (!selectMixerPath(std::get<1>(GetParam())))
            GTEST_SKIP() << mixerPathName(std::get<1>(GetParam())) << " is not available on this CPU";
    }
    void TearDown() override { selectMixerPath(before); }
    MixerPath before = MixerPath::scalar;
};

TEST_P(GoldenRender, MatchesTheCommittedHash) {
    const std::map<std::string, GoldenHash> committed = committedHashes();
    for (const GoldenCase& golden : goldenCases()) {
        if (golden.name != std::get<0>(GetParam())) continue;
        const auto found = committed.find(golden.name);
        ASSERT_NE(found, committed.end()) << golden.name << " has no committed hash";
        ASSERT_EQ(found->second.rate, golden.rate);
        ASSERT_EQ(found->second.blocks, golden.blocks);
        EXPECT_EQ(renderHash(golden), found->second.sha256) << golden.name;
        return;
    }
    FAIL() << "no case " << std::get<0>(GetParam());
}

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    for (const GoldenCase& golden : goldenCases()) names.push_back(golden.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenRender,
                         ::testing::Combine(::testing::ValuesIn(caseNames()),
                                            ::testing::Values(MixerPath::scalar, MixerPath::sse2, MixerPath::avx2, MixerPath::avx512)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, MixerPath>>& param) {
                             std::string name = std::get<0>(param.param) + "_" + mixerPathName(std::get<1>(param.param));
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// The public render call gives the pinned bytes too, in either playing mode, however the frames
// are split: what an embedder renders is what the intro's ring receives.
TEST(GoldenRenderThroughTheApi, MatchesTheCommittedHashInAnySplit) {
    const std::map<std::string, GoldenHash> committed = committedHashes();
    std::mt19937 random(3);
    std::uniform_int_distribution<std::size_t> pieceSize(1, 5000);
    for (const GoldenCase& golden : goldenCases()) {
        if (golden.name != "stress-44100" && golden.name != "every-effect-amiga-22050" && golden.name != "intro-8000" &&
            golden.name != "every-effect-linear-ft2-44100" && golden.name != "stress-ft2-44100")
            continue;
        char error[128] = "";
        dw_player* player = openApiPlayer(golden, error, sizeof error);
        ASSERT_NE(player, nullptr) << error;
        const std::size_t blockFrames = static_cast<std::size_t>((golden.rate * 20 / 1000 + 3) & ~3);
        const std::size_t frames = static_cast<std::size_t>(golden.blocks) * blockFrames;
        std::vector<std::int16_t> out;
        Sha256 sha;
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min(pieceSize(random), frames - done);
            out.resize(n * 2);
            ASSERT_EQ(dw_player_render(player, out.data(), n), n);
            sha.update(out.data(), n * 4);
            done += n;
        }
        dw_player_close(player);
        EXPECT_EQ(sha.finishHex(), committed.at(golden.name).sha256) << golden.name;
    }
}

TEST(GoldenHashes, EveryCommittedHashHasACase) {
    const std::vector<GoldenCase> cases = goldenCases();
    for (const auto& [name, hash] : committedHashes()) {
        bool found = false;
        for (const GoldenCase& golden : cases) found = found || golden.name == name;
        EXPECT_TRUE(found) << "committed hash " << name << " has no case";
    }
}

// An FT2-mode hash equal to its module's default-mode one at the same rate and length would mean
// the mode never reached the player when the hashes were written.
TEST(GoldenHashes, EachFt2CaseDiffersFromTheDefaultMode) {
    const std::map<std::string, GoldenHash> committed = committedHashes();
    for (const GoldenCase& golden : goldenCases()) {
        if (golden.mode != PlayMode::ft2) continue;
        const std::string::size_type at = golden.name.find("-ft2-");
        ASSERT_NE(at, std::string::npos) << golden.name;
        const std::string defaultName = golden.name.substr(0, at) + golden.name.substr(at + 4);
        const auto ft2 = committed.find(golden.name);
        const auto byDefault = committed.find(defaultName);
        ASSERT_NE(ft2, committed.end()) << golden.name;
        ASSERT_NE(byDefault, committed.end()) << defaultName;
        if (byDefault->second.blocks != ft2->second.blocks) continue;
        EXPECT_NE(ft2->second.sha256, byDefault->second.sha256) << golden.name;
    }
}

}  // namespace
