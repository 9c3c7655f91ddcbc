// The public C API as an embedder uses it: opening refuses bad bytes and rates with a reason,
// rendering gives the same bytes however the frames are split, players are independent of each
// other (interleaved in one thread or side by side on two), and position, information, duration,
// passes, seeking, the song's time, the compatibility report and version say what they promise. The golden test holds the rendered bytes themselves to the
// pinned hashes.
#include "duskwind/duskwind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/golden/golden_modules.h"
#include "tools/xm_writer/xm_writer.h"
#include "tools/xmrender/render_modules.h"

using namespace duskwind;

// Builds XM modules in memory, opens them through the C functions and compares the rendered
// samples, mostly with those of a second player opened from the same bytes. Players are held by an
// owning pointer that closes them, and renderInPieces drives most of the rendering, so a test
// chooses only the piece sizes. Because a player carries its playback state from call to call, the
// order of renders, measures and seeks within a test is part of what it checks.
extern "C" int duskwindHeaderUsedFromC(const void* module, size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

struct PlayerDeleter {
    void operator()(dw_player* p) const { dw_player_close(p); }
};
using PlayerPtr = std::unique_ptr<dw_player, PlayerDeleter>;

// A failed open is reported with its reason, but the test goes on and gets an empty pointer:
// gtest's ASSERT macros cannot be used in a function that returns a value. The buffer has no
// initial text and is read only when the open fails.
PlayerPtr open(const Bytes& bytes, std::int32_t rate = 44100) {
    char error[128];
    PlayerPtr player(dw_player_open(bytes.data(), bytes.size(), rate, error, sizeof error));
    EXPECT_TRUE(player) << error;
    return player;
}

// The frames rendered in pieces whose sizes come from sizes() in turn.
template <typename Sizes>
std::vector<std::int16_t> renderInPieces(dw_player* player, std::size_t frames, Sizes sizes) {
    // Two samples, left and right, make a frame, so the offset into the buffer is done * 2 while
    // all counts are in frames.
    std::vector<std::int16_t> out(frames * 2);
    std::size_t done = 0;
    while (done < frames) {
        // The last piece is cut to what remains. A size of 0 is allowed and just goes round again,
        // but a source that gives only zeros would never finish.
        const std::size_t n = std::min(sizes(), frames - done);
        EXPECT_EQ(dw_player_render(player, out.data() + done * 2, n), n);
        done += n;
    }
    return out;
}

TEST(DuskwindApi, OpenRefusesWithAOneLineReason) {
    const Bytes good = writeXm(plainModule());
    // A MOD file has its "M.K." tag at byte 1080, so these bytes are recognisably another
    // tracker's format and not mere noise.
    Bytes mod(2000, 0);
    std::memcpy(mod.data() + 1080, "M.K.", 4);
    struct Case {
        const void* bytes;
        std::size_t size;
        std::int32_t rate;
        const char* reason;  // part of the message
    };
    // No bytes with size 0 counts as a file that is not XM, while a null pointer with size 10 has
    // a reason of its own. The rates 999 and 384001 lie one step outside the range; both ends
    // themselves are accepted further down.
    for (const Case& c : {Case{mod.data(), mod.size(), 44100, "not an XM module"},
                          Case{nullptr, 0, 44100, "not an XM module"},
                          Case{nullptr, 10, 44100, "no module bytes"},
                          Case{good.data(), 16, 44100, "not an XM module"},
                          Case{good.data(), good.size(), 999, "outside 1000..384000"},
                          Case{good.data(), good.size(), 384001, "outside 1000..384000"}}) {
        char error[160];
        // Filled beforehand so that a refusal which leaves the buffer alone cannot pass on
        // leftover text.
        std::memset(error, 'x', sizeof error);
        EXPECT_EQ(dw_player_open(c.bytes, c.size, c.rate, error, sizeof error), nullptr);
        EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << error;
        EXPECT_EQ(std::string(error).find('\n'), std::string::npos);
    }
    // A short buffer gets the reason cut and terminated; no buffer at all is fine.
    char tiny[6];
    EXPECT_EQ(dw_player_open(mod.data(), mod.size(), 44100, tiny, sizeof tiny), nullptr);
    // Six bytes hold five characters of the reason and the terminator.
    EXPECT_EQ(std::strlen(tiny), 5u);
    EXPECT_EQ(dw_player_open(mod.data(), mod.size(), 44100, nullptr, 0), nullptr);
    for (std::int32_t rate : {1000, 384000}) EXPECT_TRUE(open(good, rate)) << rate;
}

struct ModuleDeleter {
    void operator()(dw_module* m) const { dw_module_close(m); }
};
using ModulePtr = std::unique_ptr<dw_module, ModuleDeleter>;

ModulePtr openModule(const Bytes& bytes) {
    char error[128];
    dw_result result = DW_ERROR_INTERNAL;
    ModulePtr module(dw_module_open(bytes.data(), bytes.size(), &result, error, sizeof error));
    EXPECT_TRUE(module) << error;
    EXPECT_EQ(result, DW_OK);
    return module;
}

PlayerPtr create(dw_module* module, std::int32_t rate = 44100, std::int32_t repeat = DW_REPEAT_FOREVER) {
    dw_player_options options;
    dw_player_options_init(&options);
    options.rate = rate;
    options.repeat_count = repeat;
    dw_result result = DW_ERROR_INTERNAL;
    PlayerPtr player(dw_player_create(module, &options, &result));
    EXPECT_TRUE(player) << dw_result_text(result);
    return player;
}

// One module, several players at their own rates, each playing exactly what a player opened
// from the bytes plays; the module may be closed as soon as its players are made.
TEST(DuskwindApi, PlayersShareOneModule) {
    const Bytes bytes = writeXm(everyEffectModule(true));
    auto block = [] { return std::size_t{1000}; };
    ModulePtr module = openModule(bytes);
    PlayerPtr first = create(module.get(), 44100);
    PlayerPtr second = create(module.get(), 22050);
    PlayerPtr third = create(module.get(), 44100);
    EXPECT_EQ(dw_player_module(first.get()), module.get());
    module.reset();
    const std::vector<std::int16_t> part = renderInPieces(first.get(), 30000, block);
    PlayerPtr alone = open(bytes, 44100);
    PlayerPtr aloneSlow = open(bytes, 22050);
    EXPECT_EQ(renderInPieces(third.get(), 60000, block), renderInPieces(alone.get(), 60000, block));
    EXPECT_EQ(renderInPieces(second.get(), 60000, block), renderInPieces(aloneSlow.get(), 60000, block));
    first.reset();
    third.reset();
    EXPECT_EQ(renderInPieces(second.get(), 1000, block), renderInPieces(aloneSlow.get(), 1000, block))
        << "the last player keeps the module alive";
    EXPECT_EQ(dw_player_module(nullptr), nullptr);
    dw_module_close(nullptr);

    // Players of one module on two threads while a third drops the caller's reference and makes
    // and closes more players: the module is only read, and the count of references keeps it.
    ModulePtr shared = openModule(bytes);
    PlayerPtr onA = create(shared.get());
    PlayerPtr onB = create(shared.get());
    std::vector<std::int16_t> gotA, gotB;
    std::thread a([&] { gotA = renderInPieces(onA.get(), 60000, block); });
    std::thread b([&] { gotB = renderInPieces(onB.get(), 60000, block); });
    for (int k = 0; k < 20; ++k) create(shared.get());
    shared.reset();
    a.join();
    b.join();
    PlayerPtr again = open(bytes, 44100);
    const std::vector<std::int16_t> expected = renderInPieces(again.get(), 60000, block);
    EXPECT_EQ(gotA, expected);
    EXPECT_EQ(gotB, expected);
}

TEST(DuskwindApi, ResultsAndOptions) {
    const Bytes good = writeXm(plainModule());
    Bytes mod(2000, 0);
    std::memcpy(mod.data() + 1080, "M.K.", 4);
    XmModule crowded = plainModule();
    crowded.instruments[0].samples.resize(17, crowded.instruments[0].samples[0]);
    const Bytes crowdedBytes = writeXm(crowded);
    struct Case {
        const void* bytes;
        std::size_t size;
        dw_result result;
    };
    for (const Case& c : {Case{mod.data(), mod.size(), DW_ERROR_NOT_XM}, Case{nullptr, 5, DW_ERROR_BAD_ARGUMENT},
                          Case{crowdedBytes.data(), crowdedBytes.size(), DW_ERROR_UNSUPPORTED}}) {
        dw_result result = DW_OK;
        char error[160] = "untouched";
        EXPECT_EQ(dw_module_open(c.bytes, c.size, &result, error, sizeof error), nullptr);
        EXPECT_EQ(result, c.result) << error;
        EXPECT_NE(std::string(error), "untouched");
        EXPECT_EQ(dw_module_open(c.bytes, c.size, nullptr, nullptr, 0), nullptr);
    }
    for (int r = DW_OK; r <= DW_ERROR_INTERNAL; ++r) {
        EXPECT_STRNE(dw_result_text(static_cast<dw_result>(r)), "unknown result") << r;
    }
    EXPECT_STREQ(dw_result_text(DW_ERROR_NOT_XM), "not an XM module");
    EXPECT_STREQ(dw_result_text(static_cast<dw_result>(99)), "unknown result");

    dw_player_options defaults;
    std::memset(&defaults, 0x5A, sizeof defaults);
    dw_player_options_init(&defaults);
    EXPECT_EQ(defaults.size, sizeof(dw_player_options));
    EXPECT_EQ(defaults.rate, 44100);
    EXPECT_EQ(defaults.repeat_count, DW_REPEAT_FOREVER);
    EXPECT_EQ(defaults.mode, DW_MODE_DEFAULT);
    dw_player_options_init(nullptr);

    ModulePtr module = openModule(good);
    auto refused = [&](dw_player_options options, dw_module* m = nullptr) {
        dw_result result = DW_OK;
        EXPECT_EQ(dw_player_create(m != nullptr ? m : module.get(), &options, &result), nullptr);
        return result;
    };
    dw_player_options o = defaults;
    o.rate = 999;
    EXPECT_EQ(refused(o), DW_ERROR_BAD_RATE);
    o.rate = 384001;
    EXPECT_EQ(refused(o), DW_ERROR_BAD_RATE);
    o = defaults;
    o.repeat_count = -2;
    EXPECT_EQ(refused(o), DW_ERROR_BAD_ARGUMENT);
    o = defaults;
    o.mode = 2;
    EXPECT_EQ(refused(o), DW_ERROR_BAD_ARGUMENT);
    o = defaults;
    o.size = sizeof(size_t) + sizeof(std::int32_t);
    EXPECT_EQ(refused(o), DW_ERROR_BAD_ARGUMENT) << "a size shorter than the first version";
    dw_result result = DW_OK;
    EXPECT_EQ(dw_player_create(nullptr, &defaults, &result), nullptr);
    EXPECT_EQ(result, DW_ERROR_BAD_ARGUMENT);

    // No options, and a record from a caller built against a larger one: defaults where unset.
    PlayerPtr plain(dw_player_create(module.get(), nullptr, &result));
    ASSERT_TRUE(plain);
    EXPECT_EQ(result, DW_OK);
    struct Larger {
        dw_player_options options;
        std::int32_t later;
    } larger{defaults, 7};
    larger.options.size = sizeof larger;
    larger.options.rate = 22050;
    PlayerPtr newer(dw_player_create(module.get(), &larger.options, &result));
    ASSERT_TRUE(newer);
    PlayerPtr reference = open(good, 22050);
    auto block = [] { return std::size_t{884}; };
    EXPECT_EQ(renderInPieces(newer.get(), 20000, block), renderInPieces(reference.get(), 20000, block));
    PlayerPtr atDefault = open(good, 44100);
    EXPECT_EQ(renderInPieces(plain.get(), 20000, block), renderInPieces(atDefault.get(), 20000, block));
}

// The bytes are copied: releasing them after the open changes nothing that is rendered.
TEST(DuskwindApi, TheModuleBytesMayGoAfterTheOpen) {
    const Bytes bytes = writeXm(stressModule());
    PlayerPtr reference = open(bytes);
    auto copy = std::make_unique<Bytes>(bytes);
    PlayerPtr player = open(*copy);
    // Overwriting before the release matters: freed memory often keeps its old contents, so a
    // player still reading the caller's bytes might otherwise render correctly by luck.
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
    // Without this, a player that rendered only silence would pass every comparison below.
    EXPECT_NE(expected, std::vector<std::int16_t>(expected.size(), 0));
    // At 884 frames a block, 7 does not divide the block and 10000 ends 276 frames into the
    // twelfth, so pieces both stop inside blocks and span several.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{884}, std::size_t{10000}}) {
        PlayerPtr player = open(bytes);
        EXPECT_EQ(renderInPieces(player.get(), frames, [piece] { return piece; }), expected) << piece;
    }
    std::mt19937 random(20261221);
    // The range includes 0: an empty render between two others must not disturb the song.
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
    // The second song runs at another rate as well, so a rate or rate-dependent table shared
    // between players would change the samples.
    PlayerPtr aloneB = open(b, 22050);
    const std::vector<std::int16_t> expectedA = renderInPieces(aloneA.get(), frames, block);
    const std::vector<std::int16_t> expectedB = renderInPieces(aloneB.get(), frames, block);

    PlayerPtr playerA = open(a, 44100);
    PlayerPtr playerB = open(b, 22050);
    std::vector<std::int16_t> gotA(frames * 2), gotB(frames * 2);
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> size(1, 2000);
    std::size_t doneA = 0, doneB = 0;
    // The songs finish at different times; the one already done asks for 0 frames until the other
    // catches up.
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
    // Both joins must come before the comparisons, which read the vectors the threads assign.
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
    // 114920 / 4410 is 26.06: row 26 begins at frame 114660, 260 frames before the end of this
    // render.
    dw_player_render(player.get(), out.data(), 114920);  // 130 blocks of 884 frames
    dw_player_position(player.get(), &order, &row, &frames);
    EXPECT_EQ(frames, 114920);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(row, 26);
    dw_player_position(player.get(), nullptr, nullptr, nullptr);
    // A null player writes zeros over the values from the render above, so the caller never keeps
    // a stale position.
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

// The order list as played: each position's pattern, -1 past the song and for no module.
TEST(DuskwindApi, OrderGivesThePatternEachPositionPlays) {
    XmModule module = amigaModule();
    module.orders = {2, 0, 2, 1};
    ModulePtr loaded = openModule(writeXm(module));
    ASSERT_NE(loaded, nullptr);
    const std::int32_t expected[] = {2, 0, 2, 1, -1};
    for (std::int32_t order = 0; order < 5; ++order) EXPECT_EQ(dw_module_order(loaded.get(), order), expected[order]);
    EXPECT_EQ(dw_module_order(loaded.get(), -1), -1);
    EXPECT_EQ(dw_module_order(nullptr, 0), -1);
}

// Every text a module stores comes out by the one rule: up to a zero byte, trailing blanks
// dropped, bytes outside printable ASCII as '?'.
TEST(DuskwindApi, TheModulesTexts) {
    struct Case {
        std::string stored;
        const char* shown;
    };
    const std::vector<Case> cases = {{"  a name  ", "  a name"},
                                     {"tab\there\x1b[2J", "tab?here?[2J"},
                                     {"caf\xe9 \x7f", "caf? ?"},
                                     {std::string("cut\0after", 9), "cut"},
                                     {"", ""},
                                     {"exactly twenty-two b", "exactly twenty-two b"}};
    for (const Case& c : cases) {
        XmModule module = plainModule();
        module.name = c.stored;
        module.tracker = c.stored;
        module.instruments[0].name = c.stored;
        module.instruments[1].samples[0].name = c.stored;
        ModulePtr loaded = openModule(writeXm(module));
        EXPECT_STREQ(dw_module_name(loaded.get()), c.shown);
        EXPECT_STREQ(dw_module_tracker(loaded.get()), c.shown);
        EXPECT_STREQ(dw_module_instrument_name(loaded.get(), 0), c.shown);
        EXPECT_STREQ(dw_module_sample_name(loaded.get(), 1, 0), c.shown);
        PlayerPtr player = create(loaded.get());
        dw_module_info info{};
        dw_player_info(player.get(), &info);
        EXPECT_STREQ(info.name, c.shown);
    }
    XmModule module = plainModule();
    module.instruments[1].name = "twenty-two bytes long!";
    module.instruments[1].samples.push_back(module.instruments[1].samples[0]);
    module.instruments[1].samples[1].name = "second";
    ModulePtr loaded = openModule(writeXm(module));
    EXPECT_STREQ(dw_module_tracker(loaded.get()), "Duskwind xm writer");
    EXPECT_STREQ(dw_module_instrument_name(loaded.get(), 1), "twenty-two bytes long!");
    ASSERT_EQ(dw_module_instrument_count(loaded.get()), 2);
    EXPECT_EQ(dw_module_sample_count(loaded.get(), 1), 2);
    EXPECT_STREQ(dw_module_sample_name(loaded.get(), 1, 1), "second");
    for (auto [instrument, sample] : {std::pair{-1, 0}, {2, 0}, {1, 2}, {1, -1}})
        EXPECT_EQ(dw_module_sample_name(loaded.get(), instrument, sample), nullptr) << instrument << " " << sample;
    EXPECT_EQ(dw_module_instrument_name(loaded.get(), 2), nullptr);
    EXPECT_EQ(dw_module_sample_count(loaded.get(), 5), 0);
    EXPECT_EQ(dw_module_name(nullptr), nullptr);
    EXPECT_EQ(dw_module_instrument_count(nullptr), 0);
    // A file cut inside the name (a cut file still loads): what the file holds of it.
    module.name = "0123456789abcdefghij";
    Bytes cut = writeXm(module);
    cut.resize(30);
    ModulePtr shortened = openModule(cut);
    EXPECT_STREQ(dw_module_name(shortened.get()), "0123456789abc");
    EXPECT_STREQ(dw_module_tracker(shortened.get()), "");
}

// Each sample's details as the engine plays it, with the depth the file stores it in; a record
// sized by an older or newer caller is filled as far as both know it.
TEST(DuskwindApi, TheSamplesDetails) {
    auto sampleOf = [](bool sixteen, int loop, std::uint32_t start, std::uint32_t length) {
        XmSample s;
        s.frames.assign(100, 0);
        s.sixteenBit = sixteen;
        s.loopType = loop;
        s.loopStart = start;
        s.loopLength = length;
        return s;
    };
    XmModule module = plainModule();
    XmInstrument& instrument = module.instruments[1];
    instrument.samples = {sampleOf(false, 1, 10, 20), sampleOf(true, 2, 30, 40), sampleOf(true, 0, 5, 5),
                          sampleOf(false, 1, 90, 50)};
    XmSample& fields = instrument.samples[2];
    fields.name = "fields";
    fields.volume = 33;
    fields.panning = 200;
    fields.finetune = -100;
    fields.relativeNote = -12;
    ModulePtr loaded = openModule(writeXm(module));
    struct Case {
        std::int64_t loopStart, loopLength;
        std::int32_t loopMode, bits;
    };
    const Case cases[] = {
        {10, 20, DW_LOOP_FORWARD, 8},
        {30, 40, DW_LOOP_PING_PONG, 16},
        {0, 0, DW_LOOP_NONE, 16},       // no loop: no loop fields, whatever the header holds
        {90, 10, DW_LOOP_FORWARD, 8},   // a loop past the end, shortened to fit as the engine plays it
    };
    for (std::int32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        dw_sample_info info;
        std::memset(&info, 0x5A, sizeof info);
        info.size = sizeof info;
        ASSERT_EQ(dw_module_sample_info(loaded.get(), 1, k, &info), DW_OK);
        EXPECT_EQ(info.size, sizeof info);
        EXPECT_EQ(info.length, 100);
        EXPECT_EQ(info.loop_start, cases[k].loopStart);
        EXPECT_EQ(info.loop_length, cases[k].loopLength);
        EXPECT_EQ(info.loop_mode, cases[k].loopMode);
        EXPECT_EQ(info.bits, cases[k].bits);
        EXPECT_STREQ(info.name, dw_module_sample_name(loaded.get(), 1, k));
    }
    dw_sample_info info{};
    info.size = sizeof info;
    ASSERT_EQ(dw_module_sample_info(loaded.get(), 1, 2, &info), DW_OK);
    EXPECT_EQ(info.volume, 33);
    EXPECT_EQ(info.panning, 200);
    EXPECT_EQ(info.finetune, -100);
    EXPECT_EQ(info.relative_note, -12);
    EXPECT_STREQ(info.name, "fields");

    // A later caller's longer record keeps what lies beyond this version's fields.
    struct Longer {
        dw_sample_info info;
        std::int64_t added;
    } longer{};
    longer.info.size = sizeof longer;
    longer.added = 77;
    ASSERT_EQ(dw_module_sample_info(loaded.get(), 1, 0, &longer.info), DW_OK);
    EXPECT_EQ(longer.info.size, sizeof longer);
    EXPECT_EQ(longer.info.bits, 8);
    EXPECT_EQ(longer.added, 77);

    struct Refused {
        const dw_module* module;
        std::int32_t instrument, sample;
        std::size_t size;
    };
    for (const Refused& r : {Refused{nullptr, 1, 0, sizeof info}, Refused{loaded.get(), 1, 4, sizeof info},
                             Refused{loaded.get(), 1, -1, sizeof info}, Refused{loaded.get(), 2, 0, sizeof info},
                             Refused{loaded.get(), -1, 0, sizeof info}, Refused{loaded.get(), 1, 0, 8}}) {
        dw_sample_info untouched;
        std::memset(&untouched, 0x5A, sizeof untouched);
        untouched.size = r.size;
        dw_sample_info copy = untouched;
        EXPECT_EQ(dw_module_sample_info(r.module, r.instrument, r.sample, &untouched), DW_ERROR_BAD_ARGUMENT);
        EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof copy), 0);
    }
    EXPECT_EQ(dw_module_sample_info(loaded.get(), 1, 0, nullptr), DW_ERROR_BAD_ARGUMENT);
}

TEST(DuskwindApi, DurationDoesNotMoveThePlayer) {
    const Bytes bytes = writeXm(stressModule());
    PlayerPtr reference = open(bytes);
    PlayerPtr player = open(bytes);
    auto block = [] { return std::size_t{884}; };
    // 30000 frames end 828 frames into a block, so the measure below happens with a block partly
    // handed out, and the rest must still follow unchanged.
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
    // A list of one order has no position 1, so it restarts at 0.
    module.restartPosition = module.orders.size() > 1 ? 1 : 0;
    module.patterns.resize(3);
    for (std::size_t p = 0; p < 3; ++p) {
        XmPattern& pattern = module.patterns[p];
        pattern.rows = 16;
        pattern.cells.assign(static_cast<std::size_t>(16 * module.channels), XmCell{});
        for (int row = 0; row < 16; row += 4) {
            // Pattern p has notes 40 + 5p to 43 + 5p (40 to 43, 45 to 48, 50 to 53), so no two
            // patterns share a note and playing the wrong order changes the samples.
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
        dw_module_info fromModule{};
        ASSERT_EQ(dw_module_get_info(dw_player_module(player.get()), &fromModule), DW_OK);
        EXPECT_EQ(fromModule.*c.field, c.reported) << "the module's info is its players'";
        EXPECT_STREQ(fromModule.name, info.name);
        EXPECT_EQ(fromModule.channels, info.channels);
        if (c.offset == speedAt || c.offset == bpmAt) {
            PlayerPtr declared = open(with(c.offset, static_cast<std::uint16_t>(c.reported)));
            EXPECT_EQ(renderInPieces(player.get(), 20000, block), renderInPieces(declared.get(), 20000, block));
        }
    }
    dw_module_info info{};
    EXPECT_EQ(dw_module_get_info(nullptr, &info), DW_ERROR_BAD_ARGUMENT);
}

TEST(DuskwindApi, PassesAndTheSongsTime) {
    PlayerPtr player = open(writeXm(threeOrders()));
    std::int32_t loops = -1;
    EXPECT_EQ(dw_player_passes_duration(player.get(), 1, &loops), 48 * 6 * 882);
    EXPECT_EQ(loops, 1);
    // The first pass plays all 48 rows; each later one starts at the restart, order 1, and plays
    // 32.
    EXPECT_EQ(dw_player_passes_duration(player.get(), 3, &loops), (48 + 32 + 32) * 6 * 882);
    EXPECT_EQ(dw_player_passes_duration(player.get(), 0, &loops), 0);
    EXPECT_EQ(loops, 0);
    EXPECT_EQ(dw_player_passes_duration(nullptr, 1, nullptr), 0);
    EXPECT_EQ(dw_player_song_time(player.get()), 0);
    std::vector<std::int16_t> frames(2 * 1000);
    dw_player_render(player.get(), frames.data(), 1000);
    // Frame 1000 lies inside the second block, which runs from 884 to 1768.
    EXPECT_EQ(dw_player_song_time(player.get()), 1000) << "exact, not rounded to blocks";
    EXPECT_EQ(dw_player_song_time(nullptr), 0);
}

// Where passes end, from the start and from another order: the row the jump back lands on and
// the last row played, by the order list's end or by an effect, and why a measure found no end.
TEST(DuskwindApi, WhereThePassesEnd) {
    constexpr std::int64_t row6 = 6 * 882, row3 = 3 * 882;
    XmModule speedy = threeOrders();
    speedy.patterns[0].cells[0].effect = 15;  // F03 on order 0's first row
    speedy.patterns[0].cells[0].parameter = 3;
    XmModule skipping = threeOrders();  // order 0 ends in B02, the restart is 0: order 1 never plays from the start
    skipping.restartPosition = 0;
    skipping.patterns[0].cells[15 * 4] = XmCell{0, 0, 0, 11, 2};
    struct Case {
        const char* name;
        XmModule module;
        std::int32_t startOrder, passes;
        std::int64_t frames;
        std::int32_t order, row, fromOrder, fromRow, byEffect;
    };
    const Case cases[] = {
        {"one pass", threeOrders(), 0, 1, 48 * row6, 1, 0, 2, 15, 0},
        {"three passes", threeOrders(), 0, 3, (48 + 32 + 32) * row6, 1, 0, 2, 15, 0},
        {"from order 2", threeOrders(), 2, 1, 32 * row6, 2, 0, 1, 15, 0},
        {"from order 2 at the speed set before it", speedy, 2, 2, 64 * row3, 2, 0, 1, 15, 0},
        {"by a jump", skipping, 0, 1, 32 * row6, 0, 0, 2, 15, 0},
        {"from an order never reached, at the start's speed", skipping, 1, 1, 48 * row6, 2, 0, 0, 15, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPtr player = open(writeXm(c.module));
        dw_pass_end end;
        std::memset(&end, 0x5A, sizeof end);
        end.size = sizeof end;
        ASSERT_EQ(dw_player_pass_end(player.get(), c.startOrder, c.passes, &end), DW_OK);
        EXPECT_EQ(end.size, sizeof end);
        EXPECT_EQ(end.frames, c.frames);
        EXPECT_EQ(end.loops_back, 1);
        EXPECT_EQ(end.ending, DW_PASS_JUMPS_BACK);
        EXPECT_EQ(end.order, c.order);
        EXPECT_EQ(end.row, c.row);
        EXPECT_EQ(end.from_order, c.fromOrder);
        EXPECT_EQ(end.from_row, c.fromRow);
        EXPECT_EQ(end.by_effect, c.byEffect);
        if (c.startOrder == 0) {
            EXPECT_EQ(end.frames, dw_player_passes_duration(player.get(), c.passes, nullptr));
        }
    }

    // The last order asked is kept beside the song's own index; asking another one, or the start,
    // still gives each its own answer.
    PlayerPtr player = open(writeXm(threeOrders()));
    dw_pass_end end{};
    end.size = sizeof end;
    for (auto [order, frames] : {std::pair{2, 32 * row6}, {1, 32 * row6}, {2, 32 * row6}, {0, 48 * row6}}) {
        ASSERT_EQ(dw_player_pass_end(player.get(), order, 1, &end), DW_OK);
        EXPECT_EQ(end.frames, frames) << order;
    }

    // No end: a row of 32767 ticks at 32 BPM lasts 43 minutes, so a 48-row pass lasts more than a
    // day; an FT2 pattern loop whose two E61 share one E60 never ends.
    XmModule slow = threeOrders();
    slow.speed = 0x7FFF;
    slow.bpm = 32;
    XmModule endless = threeOrders({0});
    endless.patterns[0].cells[1 * 4 + 1] = XmCell{0, 0, 0, 14, 0x60};
    endless.patterns[0].cells[2 * 4 + 1] = XmCell{0, 0, 0, 14, 0x61};
    endless.patterns[0].cells[3 * 4 + 1] = XmCell{0, 0, 0, 14, 0x61};
    struct Open {
        const char* name;
        XmModule module;
        std::int32_t mode, ending;
    };
    for (const Open& c : {Open{"slow", slow, DW_MODE_DEFAULT, DW_PASS_NO_JUMP},
                          Open{"endless", endless, DW_MODE_FT2, DW_PASS_ENDLESS_LOOP}}) {
        SCOPED_TRACE(c.name);
        ModulePtr module = openModule(writeXm(c.module));
        dw_player_options options;
        dw_player_options_init(&options);
        options.rate = 8000;
        options.mode = c.mode;
        PlayerPtr never(dw_player_create(module.get(), &options, nullptr));
        ASSERT_TRUE(never);
        ASSERT_EQ(dw_player_pass_end(never.get(), 0, 1, &end), DW_OK);
        EXPECT_EQ(end.frames, std::int64_t{24 * 3600 * 8000});
        EXPECT_EQ(end.loops_back, 0);
        EXPECT_EQ(end.ending, c.ending);
        EXPECT_EQ(end.order, -1);
        EXPECT_EQ(end.from_row, -1);
        EXPECT_EQ(end.by_effect, 0);
    }

    for (auto [order, passes, size] : {std::tuple{3, 1, sizeof end}, {-1, 1, sizeof end}, {0, 0, sizeof end},
                                       {0, 65536, sizeof end}, {0, 1, std::size_t{8}}}) {
        dw_pass_end untouched;
        std::memset(&untouched, 0x5A, sizeof untouched);
        untouched.size = size;
        dw_pass_end copy = untouched;
        EXPECT_EQ(dw_player_pass_end(player.get(), order, passes, &untouched), DW_ERROR_BAD_ARGUMENT);
        EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof copy), 0);
    }
    EXPECT_EQ(dw_player_pass_end(nullptr, 0, 1, &end), DW_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(dw_player_pass_end(player.get(), 0, 1, nullptr), DW_ERROR_BAD_ARGUMENT);
}

// A seek starts the order afresh at row 0: what follows is what a module beginning with that
// pattern plays, and the song's time is where the order first plays.
TEST(DuskwindApi, SeekStartsTheOrderAfresh) {
    PlayerPtr player = open(writeXm(threeOrders()));
    PlayerPtr alone = open(writeXm(threeOrders({2})));
    auto block = [] { return std::size_t{700}; };
    // Stops inside row 0, which lasts 5292 frames, so the seek happens with a note already started
    // that must not sound on.
    renderInPieces(player.get(), 5000, block);
    EXPECT_EQ(dw_player_seek_order(player.get(), 2), 1);
    // Orders 0 and 1 come first: 32 rows, or 169344 frames.
    EXPECT_EQ(dw_player_song_time(player.get()), 32 * 6 * 882);
    const std::size_t pattern = 16 * 6 * 882;
    // The comparison covers just this pattern, because the two songs restart differently after it.
    EXPECT_EQ(renderInPieces(player.get(), pattern, block), renderInPieces(alone.get(), pattern, block));
    std::int32_t order = -1, row = -1;
    std::int64_t rendered = 0;
    dw_player_position(player.get(), &order, &row, &rendered);
    EXPECT_EQ(rendered, 5000 + static_cast<std::int64_t>(pattern)) << "frames rendered keep counting";
    EXPECT_EQ(dw_player_seek_order(player.get(), 3), 0);
    EXPECT_EQ(dw_player_seek_order(player.get(), -1), 0);
    EXPECT_EQ(dw_player_seek_order(nullptr, 0), 0);
    // The 32 rows before order 2 and the 16 just rendered make 48.
    EXPECT_EQ(dw_player_song_time(player.get()), 48 * 6 * 882) << "a refused seek changes nothing";
}

// With a repeat count the song ends after exactly the frames of its passes, the last call giving
// fewer frames than asked and every later one none; the frames before are those of a player that
// plays on for ever. A seek plays on to the same end.
TEST(DuskwindApi, TheSongEndsAfterItsPasses) {
    std::mt19937 random(5);
    std::uniform_int_distribution<std::size_t> size(1, 30000);
    for (const XmModule& module : {threeOrders(), plainModule(), stressModule()}) {
        const Bytes bytes = writeXm(module);
        ModulePtr loaded = openModule(bytes);
        PlayerPtr forever = create(loaded.get());
        EXPECT_EQ(dw_player_repeat_count(forever.get()), DW_REPEAT_FOREVER);
        for (std::int32_t repeat : {0, 2}) {
            PlayerPtr player = create(loaded.get(), 44100, repeat);
            EXPECT_EQ(dw_player_repeat_count(player.get()), repeat);
            const std::int64_t expected = dw_player_passes_duration(player.get(), repeat + 1, nullptr);
            ASSERT_GT(expected, 0);
            std::vector<std::int16_t> out;
            std::vector<float> floats;
            std::size_t got = 0;
            for (bool useFloat = false;; useFloat = !useFloat) {
                const std::size_t asked = size(random);
                out.resize((got + asked) * 2);
                floats.resize(asked * 2);
                const std::size_t n = useFloat ? dw_player_render_float(player.get(), floats.data(), asked)
                                               : dw_player_render(player.get(), out.data() + got * 2, asked);
                for (std::size_t k = 0; useFloat && k < n * 2; ++k)
                    out[got * 2 + k] = static_cast<std::int16_t>(std::lrint(
                        std::fmax(std::fmin(floats[k] * 32768.0f, 32767.0f), -32768.0f)));
                got += n;
                if (n < asked) break;
                EXPECT_EQ(dw_player_ended(player.get()), 0);
            }
            EXPECT_EQ(static_cast<std::int64_t>(got), expected) << module.name << " repeat " << repeat;
            EXPECT_EQ(dw_player_ended(player.get()), 1);
            EXPECT_EQ(dw_player_song_time(player.get()), expected);
            std::int16_t more[8];
            EXPECT_EQ(dw_player_render(player.get(), more, 4), 0u);
            EXPECT_EQ(dw_player_render_float(player.get(), floats.data(), 4), 0u);
            out.resize(got * 2);
            PlayerPtr reference = create(loaded.get());
            EXPECT_EQ(renderInPieces(reference.get(), got, [] { return std::size_t{4096}; }), out);

            ASSERT_EQ(dw_player_seek_order(player.get(), 0), 1);
            EXPECT_EQ(dw_player_ended(player.get()), 0) << "a seek plays again";
            std::vector<std::int16_t> again(2 * (got + 10));
            EXPECT_EQ(dw_player_render(player.get(), again.data(), got + 10), got);
        }
        // Changed while playing: the end moves with it.
        ASSERT_EQ(dw_player_set_repeat_count(forever.get(), 0), DW_OK);
        const std::int64_t pass = dw_player_duration(forever.get(), nullptr);
        std::vector<std::int16_t> rest(2 * static_cast<std::size_t>(pass + 1));
        EXPECT_EQ(static_cast<std::int64_t>(dw_player_render(forever.get(), rest.data(), static_cast<std::size_t>(pass + 1))), pass);
        EXPECT_EQ(dw_player_set_repeat_count(forever.get(), -2), DW_ERROR_BAD_ARGUMENT);
        EXPECT_EQ(dw_player_repeat_count(forever.get()), 0);
    }
    EXPECT_EQ(dw_player_set_repeat_count(nullptr, 0), DW_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(dw_player_ended(nullptr), 0);
}

// Muting works where the voice's gains are set: a muted channel sounds as if its notes were not
// there, and every channel muted is silence.
TEST(DuskwindApi, MutedChannelsAreSilent) {
    auto block = [] { return std::size_t{1500}; };
    const std::size_t frames = 120000;
    // plainModule's channel 0 holds only notes with their instrument.
    XmModule module = plainModule();
    XmModule without = module;
    for (XmPattern& pattern : without.patterns)
        for (std::size_t cell = 0; cell < pattern.cells.size(); cell += static_cast<std::size_t>(module.channels))
            pattern.cells[cell] = XmCell{};
    PlayerPtr muted = open(writeXm(module));
    PlayerPtr removed = open(writeXm(without));
    ASSERT_EQ(dw_player_set_channel_mute(muted.get(), 0, 1), DW_OK);
    EXPECT_EQ(dw_player_channel_muted(muted.get(), 0), 1);
    EXPECT_EQ(dw_player_channel_muted(muted.get(), 1), 0);
    const std::vector<std::int16_t> expected = renderInPieces(removed.get(), frames, block);
    EXPECT_EQ(renderInPieces(muted.get(), frames, block), expected);
    PlayerPtr zeroGain = open(writeXm(module));
    ASSERT_EQ(dw_player_set_channel_gain(zeroGain.get(), 0, 0.0f), DW_OK);
    EXPECT_EQ(renderInPieces(zeroGain.get(), frames, block), expected) << "gain 0 is silence too";

    // Every channel muted, also from the middle of the song (after the ramp down) and across a seek.
    const Bytes stress = writeXm(stressModule());
    PlayerPtr all = open(stress);
    renderInPieces(all.get(), 50000, block);
    for (std::int32_t c = 0; c < 32; ++c) ASSERT_EQ(dw_player_set_channel_mute(all.get(), c, 1), DW_OK);
    renderInPieces(all.get(), 2000, block);
    const std::vector<std::int16_t> silence(2 * 100000, 0);
    EXPECT_EQ(renderInPieces(all.get(), 100000, block), silence);
    ASSERT_EQ(dw_player_seek_order(all.get(), 0), 1);
    EXPECT_EQ(renderInPieces(all.get(), 100000, block), silence);
    // Unmuted, the song comes back where it is: a player never muted plays the same from a seek.
    for (std::int32_t c = 0; c < 32; ++c) dw_player_set_channel_mute(all.get(), c, 0);
    PlayerPtr never = open(stress);
    ASSERT_EQ(dw_player_seek_order(all.get(), 1), 1);
    ASSERT_EQ(dw_player_seek_order(never.get(), 1), 1);
    EXPECT_EQ(renderInPieces(all.get(), 50000, block), renderInPieces(never.get(), 50000, block));

    // A half gain lowers, never raises, what the channel gives.
    PlayerPtr half = open(writeXm(module));
    PlayerPtr full = open(writeXm(without));
    ASSERT_EQ(dw_player_set_channel_gain(half.get(), 0, 0.5f), DW_OK);
    EXPECT_FLOAT_EQ(dw_player_channel_gain(half.get(), 0), 0.5f);
    EXPECT_FLOAT_EQ(dw_player_channel_gain(half.get(), 1), 1.0f);
    EXPECT_NE(renderInPieces(half.get(), frames, block), renderInPieces(full.get(), frames, block));

    for (float bad : {-0.1f, 1.5f, std::nanf("")})
        EXPECT_EQ(dw_player_set_channel_gain(half.get(), 0, bad), DW_ERROR_BAD_ARGUMENT) << bad;
    EXPECT_FLOAT_EQ(dw_player_channel_gain(half.get(), 0), 0.5f);
    for (std::int32_t c : {-1, 32}) {
        EXPECT_EQ(dw_player_set_channel_mute(half.get(), c, 1), DW_ERROR_BAD_ARGUMENT);
        EXPECT_EQ(dw_player_set_channel_gain(half.get(), c, 1.0f), DW_ERROR_BAD_ARGUMENT);
        EXPECT_EQ(dw_player_channel_muted(half.get(), c), 0);
    }
    EXPECT_EQ(dw_player_set_channel_mute(nullptr, 0, 1), DW_ERROR_BAD_ARGUMENT);
}

// A seek by order and row and one by time land on the same row with the same sound; the song's
// time is where the row begins, at or before the time asked for.
TEST(DuskwindApi, SeekToARowOrATime) {
    const Bytes bytes = writeXm(threeOrders());
    ModulePtr module = openModule(bytes);
    PlayerPtr byRow = create(module.get());
    PlayerPtr byTime = create(module.get());
    auto block = [] { return std::size_t{1000}; };
    constexpr std::int64_t row = 6 * 882;
    renderInPieces(byRow.get(), 3000, block);
    ASSERT_EQ(dw_player_seek(byRow.get(), 1, 5), DW_OK);
    EXPECT_EQ(dw_player_song_time(byRow.get()), (16 + 5) * row);
    ASSERT_EQ(dw_player_seek_time(byTime.get(), (16 + 5) * row + row - 1), DW_OK);
    EXPECT_EQ(dw_player_song_time(byTime.get()), (16 + 5) * row) << "the row's start";
    EXPECT_EQ(renderInPieces(byRow.get(), 40000, block), renderInPieces(byTime.get(), 40000, block));
    std::int32_t order = -1, at = -1;
    dw_player_position(byRow.get(), &order, &at, nullptr);
    EXPECT_EQ(order, 1);
    EXPECT_EQ(at, 5 + 40000 / row);

    // A time in the third pass (orders 1 and 2 again, 32 rows each pass after the first) lands on
    // that pass's row and keeps its distance from the start.
    const std::int64_t third = (48 + 32 + 20) * row + 7;
    ASSERT_EQ(dw_player_seek_time(byTime.get(), third), DW_OK);
    EXPECT_EQ(dw_player_song_time(byTime.get()), (48 + 32 + 20) * row);
    ASSERT_EQ(dw_player_seek(byRow.get(), 2, 4), DW_OK);
    EXPECT_EQ(renderInPieces(byRow.get(), 20000, block), renderInPieces(byTime.get(), 20000, block));

    struct Refused {
        std::int32_t order, row;
    };
    for (const Refused& r : {Refused{3, 0}, Refused{-1, 0}, Refused{0, 16}, Refused{0, -1}})
        EXPECT_EQ(dw_player_seek(byRow.get(), r.order, r.row), DW_ERROR_BAD_ARGUMENT) << r.order << " " << r.row;
    EXPECT_EQ(dw_player_seek_time(byRow.get(), -1), DW_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(dw_player_seek(nullptr, 0, 0), DW_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(dw_player_seek_time(nullptr, 0), DW_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(dw_player_song_time(byRow.get()), (32 + 4) * row + 20000) << "refused seeks change nothing";

    // A song that does not jump back within a day (one pattern of 65535 rows of 31 ticks at 32 BPM)
    // has no time past the day it is measured over.
    XmModule slow = plainModule();
    slow.orders = {0};
    slow.patterns.resize(1);
    slow.patterns[0].rows = 65535;
    slow.patterns[0].cells.assign(65535 * 4, XmCell{});
    slow.speed = 31;
    slow.bpm = 32;
    PlayerPtr stuck = open(writeXm(slow));
    std::int32_t loops = -1;
    EXPECT_EQ(dw_player_duration(stuck.get(), &loops), 44100LL * 24 * 3600);
    EXPECT_EQ(loops, 0);
    EXPECT_EQ(dw_player_seek_time(stuck.get(), 44100LL * 24 * 3600 - 1), DW_OK);
    EXPECT_EQ(dw_player_seek_time(stuck.get(), 44100LL * 24 * 3600 + 5), DW_ERROR_BAD_ARGUMENT);
}

// The per-channel state of the block last rendered: the note counter moves once per note (what
// a demo flashes a picture on), the position is full width past row 255, and note, instrument,
// sample, volume, panning and frequency are what the channel plays.
TEST(DuskwindApi, ChannelStateFollowsTheNotes) {
    XmModule module = plainModule();
    module.orders = {0};
    module.patterns.resize(1);
    module.speed = 6;
    module.bpm = 125;
    XmPattern& pattern = module.patterns[0];
    pattern.rows = 300;
    pattern.cells.assign(300 * 4, XmCell{});
    for (int row = 0; row < 300; row += 4) pattern.cells[static_cast<std::size_t>(row * 4)] = XmCell{49, 1, 0, 0, 0};
    pattern.cells[1] = XmCell{61, 2, 0x30, 8, 0x00};  // channel 1: volume 32, panned to one side
    PlayerPtr player = open(writeXm(module));
    dw_channel_state state{};
    ASSERT_EQ(dw_player_channel_state(player.get(), 0, &state), DW_OK);
    EXPECT_EQ(state.note_count, 0u);
    EXPECT_EQ(state.instrument, -1);
    EXPECT_EQ(state.sample, -1);
    EXPECT_EQ(state.sounding, 0);

    constexpr std::int64_t rowFrames = 6 * 882;
    std::vector<std::int16_t> out(2 * 884);
    std::uint32_t lastCount = 0;
    std::int64_t rendered = 0;
    for (int block = 0; block < 1700; ++block) {
        dw_player_render(player.get(), out.data(), 884);
        rendered += 884;
        ASSERT_EQ(dw_player_channel_state(player.get(), 0, &state), DW_OK);
        // The block's last tick has begun by its end: the row under way then.
        const std::int64_t row = (rendered - 1) / rowFrames;
        ASSERT_EQ(state.row, row) << "block " << block;
        ASSERT_EQ(state.order, 0);
        ASSERT_EQ(state.note_count, static_cast<std::uint32_t>(row / 4 + 1)) << "row " << row;
        EXPECT_LE(state.note_count - lastCount, 1u) << "one flash per note";
        lastCount = state.note_count;
    }
    EXPECT_GT(state.row, 255) << "full width";
    EXPECT_EQ(state.note, 49);
    EXPECT_EQ(state.instrument, 0);
    EXPECT_EQ(state.sample, 0);
    EXPECT_EQ(state.sounding, 1);
    EXPECT_EQ(state.panning, 127) << "the sample's centre panning (128 of the song, mirrored)";
    EXPECT_NEAR(state.volume, 1.0f, 0.01f);
    EXPECT_EQ(state.frequency, 8363) << "C-4 on the linear table";

    dw_channel_state other{};
    ASSERT_EQ(dw_player_channel_state(player.get(), 1, &other), DW_OK);
    EXPECT_EQ(other.note_count, 1u);
    EXPECT_EQ(other.note, 61);
    EXPECT_EQ(other.instrument, 1);
    EXPECT_EQ(other.panning, 255) << "panning 0 of the song: all to the right";
    EXPECT_NEAR(other.volume, 0.5f, 0.01f);
    EXPECT_EQ(other.frequency, 16726) << "an octave up";
    EXPECT_EQ(other.row, state.row);
    // FT2's rules keep the note and instrument in their own state: the same answers.
    ModulePtr loaded = openModule(writeXm(module));
    dw_player_options options;
    dw_player_options_init(&options);
    options.mode = DW_MODE_FT2;
    PlayerPtr ft2(dw_player_create(loaded.get(), &options, nullptr));
    ASSERT_TRUE(ft2);
    std::vector<std::int16_t> some(2 * 50000);
    dw_player_render(ft2.get(), some.data(), 50000);
    dw_channel_state underFt2{};
    ASSERT_EQ(dw_player_channel_state(ft2.get(), 1, &underFt2), DW_OK);
    EXPECT_EQ(underFt2.note, 61);
    EXPECT_EQ(underFt2.instrument, 1);
    EXPECT_EQ(underFt2.note_count, 1u);
    ASSERT_EQ(dw_player_channel_state(ft2.get(), 0, &underFt2), DW_OK);
    EXPECT_EQ(underFt2.note, 49);
    EXPECT_EQ(underFt2.instrument, 0);
    EXPECT_EQ(underFt2.sample, 0) << "a looping sample plays on";
    EXPECT_EQ(underFt2.note_count, static_cast<std::uint32_t>(underFt2.row / 4 + 1));
    for (std::int32_t c : {-1, 32}) EXPECT_EQ(dw_player_channel_state(player.get(), c, &other), DW_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(dw_player_channel_state(player.get(), 0, nullptr), DW_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(dw_player_channel_state(nullptr, 0, &other), DW_ERROR_BAD_ARGUMENT);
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

    // The FT2 mode plays EC3 as the tracker does: its player and its module-level report say
    // nothing; the default mode's module-level report is the default player's.
    ModulePtr loaded = openModule(writeXm(module));
    dw_player_options options;
    dw_player_options_init(&options);
    options.mode = DW_MODE_FT2;
    PlayerPtr ft2(dw_player_create(loaded.get(), &options, nullptr));
    ASSERT_TRUE(ft2);
    EXPECT_EQ(dw_player_note_count(ft2.get()), 0);
    EXPECT_EQ(dw_player_note(ft2.get(), 0, nullptr), nullptr);
    EXPECT_EQ(dw_module_note_count(loaded.get(), DW_MODE_FT2), 0);
    ASSERT_EQ(dw_module_note_count(loaded.get(), DW_MODE_DEFAULT), 1);
    EXPECT_STREQ(dw_module_note(loaded.get(), DW_MODE_DEFAULT, 0, &repaired), note);
    EXPECT_EQ(dw_module_note_count(loaded.get(), 2), 0);
    EXPECT_EQ(dw_module_note(loaded.get(), 2, 0, nullptr), nullptr);
    EXPECT_EQ(dw_module_note(loaded.get(), DW_MODE_DEFAULT, 1, nullptr), nullptr);
    EXPECT_EQ(dw_module_note_count(nullptr, DW_MODE_DEFAULT), 0);

    Bytes cut = writeXm(threeOrders());
    cut.resize(cut.size() - 20);
    PlayerPtr shortened = open(cut);
    ASSERT_EQ(dw_player_note_count(shortened.get()), 1);
    EXPECT_NE(std::string(dw_player_note(shortened.get(), 0, &repaired)).find("describe 20 more"), std::string::npos);
    EXPECT_EQ(repaired, 1);
    // A repair is told in both modes.
    ModulePtr shortModule = openModule(cut);
    ASSERT_EQ(dw_module_note_count(shortModule.get(), DW_MODE_FT2), 1);
    repaired = -1;
    EXPECT_NE(std::string(dw_module_note(shortModule.get(), DW_MODE_FT2, 0, &repaired)).find("describe 20 more"),
              std::string::npos);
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
    // Any other value is the code of the C check that failed.
    EXPECT_EQ(duskwindHeaderUsedFromC(bytes.data(), bytes.size()), 0);
}

}  // namespace
