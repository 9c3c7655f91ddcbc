// The public C API as an embedder uses it: opening refuses bad bytes and rates with a reason,
// rendering gives the same bytes however the frames are split, players are independent of each
// other (interleaved in one thread or side by side on two), and position, information, duration,
// passes, seeking, the song's time, the compatibility report and version say what they promise. The golden test holds the rendered bytes themselves to the
// pinned hashes.
#include "duskwind/duskwind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/golden/golden_modules.h"
#include "tools/xm_writer/xm_writer.h"
#include "tools/xmrender/render_modules.h"

using namespace duskwind;

extern "C" int duskwindHeaderUsedFromC(const void* module, size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

struct PlayerDeleter {
    void operator()(dw_player* p) const { dw_player_close(p); }
};
using PlayerPtr = std::unique_ptr<dw_player, PlayerDeleter>;

PlayerPtr open(const Bytes& bytes, std::int32_t rate = 44100) {
    char error[128];
    PlayerPtr player(dw_player_open(bytes.data(), bytes.size(), rate, error, sizeof error));
    EXPECT_TRUE(player) << error;
    return player;
}

// The frames rendered in pieces whose sizes come from sizes() in turn.
template <typename Sizes>
std::vector<std::int16_t> renderInPieces(dw_player* player, std::size_t frames, Sizes sizes) {
    std::vector<std::int16_t> out(frames * 2);
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t n = std::min(sizes(), frames - done);
        EXPECT_EQ(dw_player_render(player, out.data() + done * 2, n), n);
        done += n;
    }
    return out;
}

TEST(DuskwindApi, OpenRefusesWithAOneLineReason) {
    const Bytes good = writeXm(plainModule());
    Bytes mod(2000, 0);
    std::memcpy(mod.data() + 1080, "M.K.", 4);
    struct Case {
        const void* bytes;
        std::size_t size;
        std::int32_t rate;
        const char* reason;  // part of the message
    };
    for (const Case& c : {Case{mod.data(), mod.size(), 44100, "not an XM module"},
                          Case{nullptr, 0, 44100, "not an XM module"},
                          Case{nullptr, 10, 44100, "no module bytes"},
                          Case{good.data(), 16, 44100, "not an XM module"},
                          Case{good.data(), good.size(), 999, "outside 1000..384000"},
                          Case{good.data(), good.size(), 384001, "outside 1000..384000"}}) {
        char error[160];
        std::memset(error, 'x', sizeof error);
        EXPECT_EQ(dw_player_open(c.bytes, c.size, c.rate, error, sizeof error), nullptr);
        EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << error;
        EXPECT_EQ(std::string(error).find('\n'), std::string::npos);
    }
    // A short buffer gets the reason cut and terminated; no buffer at all is fine.
    char tiny[6];
    EXPECT_EQ(dw_player_open(mod.data(), mod.size(), 44100, tiny, sizeof tiny), nullptr);
    EXPECT_EQ(std::strlen(tiny), 5u);
    EXPECT_EQ(dw_player_open(mod.data(), mod.size(), 44100, nullptr, 0), nullptr);
    for (std::int32_t rate : {1000, 384000}) EXPECT_TRUE(open(good, rate)) << rate;
}

// The bytes are copied: releasing them after the open changes nothing that is rendered.
TEST(DuskwindApi, TheModuleBytesMayGoAfterTheOpen) {
    const Bytes bytes = writeXm(stressModule());
    PlayerPtr reference = open(bytes);
    auto copy = std::make_unique<Bytes>(bytes);
    PlayerPtr player = open(*copy);
    std::fill(copy->begin(), copy->end(), 0xAB);
    copy.reset();
    auto one = [] { return std::size_t{4096}; };
    EXPECT_EQ(renderInPieces(player.get(), 40000, one), renderInPieces(reference.get(), 40000, one));
}

TEST(DuskwindApi, RenderingDoesNotDependOnTheSplit) {
    const Bytes bytes = writeXm(everyEffectModule(true));
    const std::size_t frames = 200000;
    PlayerPtr whole = open(bytes);
    const std::vector<std::int16_t> expected = renderInPieces(whole.get(), frames, [] { return std::size_t{200000}; });
    EXPECT_NE(expected, std::vector<std::int16_t>(expected.size(), 0));
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{884}, std::size_t{10000}}) {
        PlayerPtr player = open(bytes);
        EXPECT_EQ(renderInPieces(player.get(), frames, [piece] { return piece; }), expected) << piece;
    }
    std::mt19937 random(20261221);
    std::uniform_int_distribution<std::size_t> size(0, 3000);
    PlayerPtr player = open(bytes);
    EXPECT_EQ(renderInPieces(player.get(), frames, [&] { return size(random); }), expected) << "random pieces";
    EXPECT_EQ(dw_player_render(player.get(), nullptr, 10), 0u);
    EXPECT_EQ(dw_player_render(nullptr, nullptr, 10), 0u);
}

// Two songs interleaved in one thread in random pieces, then side by side on two threads: each
// gives exactly the bytes it gives alone.
TEST(DuskwindApi, PlayersAreIndependent) {
    const Bytes a = writeXm(stressModule());
    const Bytes b = writeXm(everyEffectModule(false));
    const std::size_t frames = 150000;
    auto block = [] { return std::size_t{884}; };
    PlayerPtr aloneA = open(a, 44100);
    PlayerPtr aloneB = open(b, 22050);
    const std::vector<std::int16_t> expectedA = renderInPieces(aloneA.get(), frames, block);
    const std::vector<std::int16_t> expectedB = renderInPieces(aloneB.get(), frames, block);

    PlayerPtr playerA = open(a, 44100);
    PlayerPtr playerB = open(b, 22050);
    std::vector<std::int16_t> gotA(frames * 2), gotB(frames * 2);
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> size(1, 2000);
    std::size_t doneA = 0, doneB = 0;
    while (doneA < frames || doneB < frames) {
        const std::size_t n = std::min(size(random), frames - doneA);
        doneA += dw_player_render(playerA.get(), gotA.data() + doneA * 2, n);
        const std::size_t m = std::min(size(random), frames - doneB);
        doneB += dw_player_render(playerB.get(), gotB.data() + doneB * 2, m);
    }
    EXPECT_EQ(gotA, expectedA);
    EXPECT_EQ(gotB, expectedB);

    PlayerPtr threadA = open(a, 44100);
    PlayerPtr threadB = open(b, 22050);
    std::vector<std::int16_t> onThreadA, onThreadB;
    std::thread first([&] { onThreadA = renderInPieces(threadA.get(), frames, [] { return std::size_t{1000}; }); });
    std::thread second([&] { onThreadB = renderInPieces(threadB.get(), frames, [] { return std::size_t{333}; }); });
    first.join();
    second.join();
    EXPECT_EQ(onThreadA, expectedA);
    EXPECT_EQ(onThreadB, expectedB);
}

TEST(DuskwindApi, PositionFollowsTheBlocksRendered) {
    // plainModule: speed 5 from row 0 at 125 BPM, rows of 4410 frames.
    PlayerPtr player = open(writeXm(plainModule()));
    std::int32_t order = -1, row = -1;
    std::int64_t frames = -1;
    dw_player_position(player.get(), &order, &row, &frames);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(frames, 0);
    std::vector<std::int16_t> out(2 * 114920);
    dw_player_render(player.get(), out.data(), 114920);  // 130 blocks of 884 frames
    dw_player_position(player.get(), &order, &row, &frames);
    EXPECT_EQ(frames, 114920);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(row, 26);
    dw_player_position(player.get(), nullptr, nullptr, nullptr);
    dw_player_position(nullptr, &order, &row, &frames);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(frames, 0);
}

TEST(DuskwindApi, PositionGivesRowsPast255InFull) {
    // One 300-row pattern at speed 1: a row every 882 frames, blocks of 884.
    XmModule module = plainModule();
    module.orders = {0};
    module.patterns.resize(1);
    module.patterns[0].rows = 300;
    module.patterns[0].cells.clear();
    module.speed = 1;
    module.bpm = 125;
    PlayerPtr player = open(writeXm(module));
    const std::size_t blocks = 294;
    std::vector<std::int16_t> out(2 * 884 * blocks);
    dw_player_render(player.get(), out.data(), 884 * blocks);
    std::int32_t order = -1, row = -1;
    dw_player_position(player.get(), &order, &row, nullptr);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(row, static_cast<std::int32_t>((884 * blocks - 1) / 882)) << "row 294, not its low 8 bits";
}

TEST(DuskwindApi, InfoSaysWhatTheModuleDeclares) {
    XmModule module = amigaModule();
    module.name = "  a name  ";
    PlayerPtr player = open(writeXm(module));
    dw_module_info info{};
    dw_player_info(player.get(), &info);
    EXPECT_STREQ(info.name, "  a name");
    EXPECT_EQ(info.channels, 8);
    EXPECT_EQ(info.song_length, 3);
    EXPECT_EQ(info.patterns, 3);
    EXPECT_EQ(info.instruments, 2);
    EXPECT_EQ(info.speed, 3);
    EXPECT_EQ(info.bpm, 150);
    EXPECT_EQ(info.linear, 0);
    dw_player_info(nullptr, &info);
    EXPECT_EQ(info.channels, 0);
    EXPECT_STREQ(info.name, "");
    EXPECT_STREQ(dw_version(), DUSKWIND_VERSION_STRING);
}

TEST(DuskwindApi, DurationDoesNotMoveThePlayer) {
    const Bytes bytes = writeXm(stressModule());
    PlayerPtr reference = open(bytes);
    PlayerPtr player = open(bytes);
    auto block = [] { return std::size_t{884}; };
    const std::vector<std::int16_t> before = renderInPieces(player.get(), 30000, block);
    std::int32_t loops = -1;
    EXPECT_GT(dw_player_duration(player.get(), &loops), 0);
    EXPECT_EQ(loops, 1);
    std::vector<std::int16_t> expected = renderInPieces(reference.get(), 60000, block);
    std::vector<std::int16_t> after = renderInPieces(player.get(), 30000, block);
    std::vector<std::int16_t> joined(before);
    joined.insert(joined.end(), after.begin(), after.end());
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(dw_player_duration(nullptr, &loops), 0);
    EXPECT_EQ(loops, 0);
}

// Three orders of 16 rows at speed 6, 125 BPM (882 frames a tick); the restart goes on at 1.
XmModule threeOrders(std::vector<std::uint8_t> orders = {0, 1, 2}) {
    XmModule module = plainModule();
    module.orders = std::move(orders);
    module.restartPosition = module.orders.size() > 1 ? 1 : 0;
    module.patterns.resize(3);
    for (std::size_t p = 0; p < 3; ++p) {
        XmPattern& pattern = module.patterns[p];
        pattern.rows = 16;
        pattern.cells.assign(static_cast<std::size_t>(16 * module.channels), XmCell{});
        for (int row = 0; row < 16; row += 4) {
            pattern.cells[static_cast<std::size_t>(row * module.channels)] =
                XmCell{static_cast<std::uint8_t>(40 + p * 5 + row / 4), 1, 0, 0, 0};
        }
    }
    module.speed = 6;
    module.bpm = 125;
    return module;
}

// Header values outside what the engine plays are reported as it plays them, and a module
// declaring the reported speed or tempo renders the same bytes.
TEST(DuskwindApi, InfoReportsHeaderValuesAsTheyArePlayed) {
    constexpr std::size_t songLengthAt = 64, restartAt = 66, speedAt = 76, bpmAt = 78;
    struct Case {
        std::size_t offset;
        std::uint16_t stored;
        std::int32_t dw_module_info::*field;
        std::int32_t reported;
    };
    const Case cases[] = {
        {songLengthAt, 0x8000, &dw_module_info::song_length, 0},
        {songLengthAt, 0xFFFF, &dw_module_info::song_length, 0},
        {songLengthAt, 300, &dw_module_info::song_length, 256},
        {restartAt, 0xFFFF, &dw_module_info::restart, 0},
        {restartAt, 3, &dw_module_info::restart, 0},  // the song has orders 0..2
        {restartAt, 2, &dw_module_info::restart, 2},
        {speedAt, 0, &dw_module_info::speed, 1},
        {speedAt, 0xFFFF, &dw_module_info::speed, 1},
        {speedAt, 0x7FFF, &dw_module_info::speed, 0x7FFF},
        {bpmAt, 0, &dw_module_info::bpm, 125},
        {bpmAt, 0xFFFF, &dw_module_info::bpm, 125},
        {bpmAt, 0x7FFF, &dw_module_info::bpm, 0x7FFF},
    };
    const Bytes base = writeXm(threeOrders());
    auto with = [&](std::size_t offset, std::uint16_t value) {
        Bytes bytes = base;
        bytes[offset] = static_cast<std::uint8_t>(value);
        bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
        return bytes;
    };
    auto block = [] { return std::size_t{884}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " holding " << c.stored);
        PlayerPtr player = open(with(c.offset, c.stored));
        ASSERT_TRUE(player);
        dw_module_info info{};
        dw_player_info(player.get(), &info);
        EXPECT_EQ(info.*c.field, c.reported);
        if (c.offset == speedAt || c.offset == bpmAt) {
            PlayerPtr declared = open(with(c.offset, static_cast<std::uint16_t>(c.reported)));
            EXPECT_EQ(renderInPieces(player.get(), 20000, block), renderInPieces(declared.get(), 20000, block));
        }
    }
}

TEST(DuskwindApi, PassesAndTheSongsTime) {
    PlayerPtr player = open(writeXm(threeOrders()));
    std::int32_t loops = -1;
    EXPECT_EQ(dw_player_passes_duration(player.get(), 1, &loops), 48 * 6 * 882);
    EXPECT_EQ(loops, 1);
    EXPECT_EQ(dw_player_passes_duration(player.get(), 3, &loops), (48 + 32 + 32) * 6 * 882);
    EXPECT_EQ(dw_player_passes_duration(player.get(), 0, &loops), 0);
    EXPECT_EQ(loops, 0);
    EXPECT_EQ(dw_player_passes_duration(nullptr, 1, nullptr), 0);
    EXPECT_EQ(dw_player_song_time(player.get()), 0);
    std::vector<std::int16_t> frames(2 * 1000);
    dw_player_render(player.get(), frames.data(), 1000);
    EXPECT_EQ(dw_player_song_time(player.get()), 1000) << "exact, not rounded to blocks";
    EXPECT_EQ(dw_player_song_time(nullptr), 0);
}

// A seek starts the order afresh at row 0: what follows is what a module beginning with that
// pattern plays, and the song's time is where the order first plays.
TEST(DuskwindApi, SeekStartsTheOrderAfresh) {
    PlayerPtr player = open(writeXm(threeOrders()));
    PlayerPtr alone = open(writeXm(threeOrders({2})));
    auto block = [] { return std::size_t{700}; };
    renderInPieces(player.get(), 5000, block);
    EXPECT_EQ(dw_player_seek_order(player.get(), 2), 1);
    EXPECT_EQ(dw_player_song_time(player.get()), 32 * 6 * 882);
    const std::size_t pattern = 16 * 6 * 882;
    EXPECT_EQ(renderInPieces(player.get(), pattern, block), renderInPieces(alone.get(), pattern, block));
    std::int32_t order = -1, row = -1;
    std::int64_t rendered = 0;
    dw_player_position(player.get(), &order, &row, &rendered);
    EXPECT_EQ(rendered, 5000 + static_cast<std::int64_t>(pattern)) << "frames rendered keep counting";
    EXPECT_EQ(dw_player_seek_order(player.get(), 3), 0);
    EXPECT_EQ(dw_player_seek_order(player.get(), -1), 0);
    EXPECT_EQ(dw_player_seek_order(nullptr, 0), 0);
    EXPECT_EQ(dw_player_song_time(player.get()), 48 * 6 * 882) << "a refused seek changes nothing";
}

TEST(DuskwindApi, TheCompatibilityReportAndPreciseRefusals) {
    XmModule module = threeOrders();
    module.patterns[1].cells[4] = XmCell{0, 0, 0, 14, 0xC3};  // EC3 on row 1 of order 1 (4 channels)
    PlayerPtr player = open(writeXm(module));
    ASSERT_EQ(dw_player_note_count(player.get()), 1);
    std::int32_t repaired = -1;
    const char* note = dw_player_note(player.get(), 0, &repaired);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(std::string(note).rfind("ECx (note cut) in 1 cell, first at order 1 row 1", 0), 0u) << note;
    EXPECT_EQ(repaired, 0);
    EXPECT_EQ(dw_player_note(player.get(), 1, nullptr), nullptr);
    EXPECT_EQ(dw_player_note(player.get(), -1, nullptr), nullptr);
    EXPECT_EQ(dw_player_note_count(nullptr), 0);

    Bytes cut = writeXm(threeOrders());
    cut.resize(cut.size() - 20);
    PlayerPtr shortened = open(cut);
    ASSERT_EQ(dw_player_note_count(shortened.get()), 1);
    EXPECT_NE(std::string(dw_player_note(shortened.get(), 0, &repaired)).find("describe 20 more"), std::string::npos);
    EXPECT_EQ(repaired, 1);

    XmModule crowded = threeOrders();
    crowded.instruments[0].samples.resize(17, crowded.instruments[0].samples[0]);
    const Bytes bytes = writeXm(crowded);
    char error[160];
    EXPECT_EQ(dw_player_open(bytes.data(), bytes.size(), 44100, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "instrument 1 declares 17 samples; the engine holds at most 16 per instrument and refuses "
                        "such a module");
}

TEST(DuskwindApi, TheHeaderIsUsableFromC) {
    const Bytes bytes = writeXm(plainModule());
    EXPECT_EQ(duskwindHeaderUsedFromC(bytes.data(), bytes.size()), 0);
}

}  // namespace
