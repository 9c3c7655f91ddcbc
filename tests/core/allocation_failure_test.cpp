// No C++ exception leaves the C API: with operator new made to fail on its k-th call (k = 1, 2,
// ... until a call completes with fewer allocations), each entry point reports its failure or
// keeps its documented result, and the player goes on as if the call had not been made or had
// worked. The sanitizer stage's leak checker holds every such run to releasing what it took.
#include "duskwind/duskwind.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "music/xm_loader.h"
#include "tools/xm_writer/xm_writer.h"
#include "tools/xmrender/render_modules.h"

using namespace duskwind;

namespace {

// Allocations left before the failing one while armed; negative: never fail.
long allocationsLeft = -1;
bool failureReached = false;

void* allocate(std::size_t size) {
    if (allocationsLeft >= 0 && allocationsLeft-- == 0) {
        failureReached = true;
        return nullptr;
    }
    return std::malloc(size > 0 ? size : 1);
}

}  // namespace

// The replacements hand out malloc's blocks and take them back with free; GCC, seeing both ends,
// takes the pair for a mismatch. Marked visible, so that code in the C++ runtime's own library
// allocates through them too whatever the build's default visibility.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#if defined(__ELF__)
#define REPLACED __attribute__((visibility("default")))
#else
#define REPLACED
#endif

REPLACED void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
REPLACED void* operator new[](std::size_t size) { return operator new(size); }
REPLACED void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
REPLACED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
REPLACED void operator delete(void* p) noexcept { std::free(p); }
REPLACED void operator delete[](void* p) noexcept { std::free(p); }
REPLACED void operator delete(void* p, std::size_t) noexcept { std::free(p); }
REPLACED void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Bytes = std::vector<std::uint8_t>;

struct PlayerDeleter {
    void operator()(dw_player* p) const { dw_player_close(p); }
};
using PlayerPtr = std::unique_ptr<dw_player, PlayerDeleter>;

// Runs call with the k-th allocation in it failing; true when that allocation came.
template <typename Call>
bool failingAt(long k, Call call) {
    failureReached = false;
    allocationsLeft = k - 1;
    call();
    allocationsLeft = -1;
    return failureReached;
}

PlayerPtr open(const Bytes& bytes) { return PlayerPtr(dw_player_open(bytes.data(), bytes.size(), 44100, nullptr, 0)); }

std::vector<std::int16_t> render(dw_player* p, std::size_t frames) {
    std::vector<std::int16_t> out(frames * 2);
    EXPECT_EQ(dw_player_render(p, out.data(), frames), frames);
    return out;
}

// The amiga module jumps back to order 1, so its passes differ; a cell with an E command gives it
// a compatibility note to allocate.
Bytes testModule() {
    XmModule module = amigaModule();
    module.patterns[0].cells[0].effect = 14;
    module.patterns[0].cells[0].parameter = 0xC3;
    return writeXm(module);
}

TEST(AllocationFailure, OpenFailsCleanlyOrGivesTheSamePlayer) {
    const Bytes bytes = testModule();
    PlayerPtr reference = open(bytes);
    ASSERT_TRUE(reference);
    ASSERT_GT(dw_player_note_count(reference.get()), 0);
    const std::vector<std::int16_t> expected = render(reference.get(), 20000);
    long k = 1;
    for (;; ++k) {
        char error[128] = "untouched";
        dw_player* raw = nullptr;
        const bool failed = failingAt(k, [&] { raw = dw_player_open(bytes.data(), bytes.size(), 44100, error, sizeof error); });
        PlayerPtr player(raw);
        if (!failed) {
            ASSERT_TRUE(player) << error;
            break;
        }
        SCOPED_TRACE(testing::Message() << "allocation " << k << " failed");
        if (player) {
            EXPECT_EQ(render(player.get(), 20000), expected);
            EXPECT_EQ(dw_player_note_count(player.get()), dw_player_note_count(reference.get()));
        } else {
            EXPECT_STREQ(error, loadFailureText(LoadFailure::outOfMemory));
        }
    }
    EXPECT_GT(k, 1) << "opening allocates, so some run must have failed";

    // A refusal builds its reason in a string: out of memory it says so instead.
    XmModule crowded = amigaModule();
    crowded.instruments[0].samples.resize(17, crowded.instruments[0].samples[0]);
    const Bytes refused = writeXm(crowded);
    for (k = 1;; ++k) {
        char error[160] = "untouched";
        dw_player* raw = nullptr;
        const bool failed = failingAt(k, [&] { raw = dw_player_open(refused.data(), refused.size(), 44100, error, sizeof error); });
        EXPECT_EQ(raw, nullptr);
        if (!failed) {
            EXPECT_NE(std::strstr(error, "declares 17 samples"), nullptr) << error;
            break;
        }
        EXPECT_STREQ(error, loadFailureText(LoadFailure::outOfMemory));
    }
}

TEST(AllocationFailure, DurationsAreZeroAndAskedAgain) {
    const Bytes bytes = testModule();
    PlayerPtr reference = open(bytes);
    std::int32_t loops = -1;
    const std::int64_t one = dw_player_duration(reference.get(), &loops);
    ASSERT_GT(one, 0);
    ASSERT_EQ(loops, 1);
    const std::int64_t three = dw_player_passes_duration(reference.get(), 3, &loops);
    ASSERT_GT(three, one);

    struct Case {
        const char* name;
        std::int64_t expected;
        std::int64_t (*call)(const dw_player*, std::int32_t*);
    };
    const Case cases[] = {
        {"duration", one, [](const dw_player* p, std::int32_t* l) { return dw_player_duration(p, l); }},
        {"three passes", three, [](const dw_player* p, std::int32_t* l) { return dw_player_passes_duration(p, 3, l); }},
    };
    for (const Case& c : cases) {
        long k = 1;
        for (;; ++k) {
            SCOPED_TRACE(testing::Message() << c.name << ", allocation " << k << " failing");
            PlayerPtr player = open(bytes);  // the duration is kept once known: a fresh player each run
            std::int32_t loopsBack = -1;
            std::int64_t frames = -1;
            if (!failingAt(k, [&] { frames = c.call(player.get(), &loopsBack); })) {
                EXPECT_EQ(frames, c.expected);
                EXPECT_EQ(loopsBack, 1);
                break;
            }
            EXPECT_EQ(frames, 0);
            EXPECT_EQ(loopsBack, 0);
            EXPECT_EQ(c.call(player.get(), &loopsBack), c.expected) << "a failure is not kept";
        }
        EXPECT_GT(k, 1) << c.name;
    }
}

TEST(AllocationFailure, AFailedSeekChangesNothing) {
    const Bytes bytes = testModule();
    PlayerPtr unmoved = open(bytes);
    PlayerPtr seeked = open(bytes);
    render(unmoved.get(), 5000);
    render(seeked.get(), 5000);
    ASSERT_EQ(dw_player_seek_order(seeked.get(), 2), 1);
    const std::vector<std::int16_t> afterSeek = render(seeked.get(), 20000);
    const std::vector<std::int16_t> unseeked = render(unmoved.get(), 20000);
    long k = 1;
    for (;; ++k) {
        SCOPED_TRACE(testing::Message() << "allocation " << k << " failing");
        PlayerPtr player = open(bytes);
        render(player.get(), 5000);
        int result = -1;
        if (!failingAt(k, [&] { result = dw_player_seek_order(player.get(), 2); })) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(render(player.get(), 20000), afterSeek);
            break;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(render(player.get(), 20000), unseeked);
    }
    EXPECT_GT(k, 1);
}

// The other calls allocate nothing today: run with the first allocation failing, each still gives
// its result, so one that starts to allocate is caught here and held to the rule.
TEST(AllocationFailure, TheOtherCallsAllocateNothing) {
    const Bytes bytes = testModule();
    PlayerPtr player = open(bytes);
    PlayerPtr closing = open(bytes);
    std::vector<std::int16_t> frames(2 * 1000);
    std::size_t rendered = 0;
    std::int32_t order = -1, row = -1, notes = -1;
    std::int64_t total = -1, songTime = -1;
    const char* note = nullptr;
    const char* version = nullptr;
    dw_module_info info{};
    dw_module_info declared{};
    dw_sample_info sample{};
    sample.size = sizeof sample;
    dw_result sampleResult = DW_ERROR_INTERNAL, declaredResult = DW_ERROR_INTERNAL;
    std::int32_t ft2Notes = -1;
    const char* ft2Note = nullptr;
    std::int32_t firstPattern = -2;
    const dw_module* module = dw_player_module(player.get());
    const bool failed = failingAt(1, [&] {
        sampleResult = dw_module_sample_info(module, 0, 0, &sample);
        declaredResult = dw_module_get_info(module, &declared);
        ft2Notes = dw_module_note_count(module, DW_MODE_FT2);
        ft2Note = dw_module_note(module, DW_MODE_FT2, 0, nullptr);
        firstPattern = dw_module_order(module, 0);
        rendered = dw_player_render(player.get(), frames.data(), 1000);
        dw_player_position(player.get(), &order, &row, &total);
        songTime = dw_player_song_time(player.get());
        notes = dw_player_note_count(player.get());
        note = dw_player_note(player.get(), 0, nullptr);
        dw_player_info(player.get(), &info);
        version = dw_version();
        dw_player_close(closing.release());
    });
    EXPECT_FALSE(failed);
    EXPECT_EQ(rendered, 1000u);
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(songTime, 1000);
    EXPECT_GT(notes, 0);
    EXPECT_NE(note, nullptr);
    EXPECT_EQ(info.channels, 8);
    EXPECT_STREQ(version, DUSKWIND_VERSION_STRING);
    EXPECT_EQ(sampleResult, DW_OK);
    EXPECT_GT(sample.length, 0);
    EXPECT_EQ(declaredResult, DW_OK);
    EXPECT_EQ(declared.channels, 8);
    EXPECT_GE(firstPattern, 0);
    EXPECT_EQ(ft2Notes, 0) << "the FT2 mode plays EC3";
    EXPECT_EQ(ft2Note, nullptr);
}

// Where passes end, from the start and from another order: a failing allocation gives out of
// memory with the record untouched, and the next call works.
TEST(AllocationFailure, PassEndsAreAskedAgain) {
    const Bytes bytes = testModule();
    for (const std::int32_t startOrder : {0, 2}) {
        PlayerPtr reference = open(bytes);
        dw_pass_end expected{};
        expected.size = sizeof expected;
        ASSERT_EQ(dw_player_pass_end(reference.get(), startOrder, 3, &expected), DW_OK);
        ASSERT_EQ(expected.loops_back, 1);
        long k = 1;
        for (;; ++k) {
            SCOPED_TRACE(testing::Message() << "from order " << startOrder << ", allocation " << k << " failing");
            PlayerPtr player = open(bytes);  // fresh indexes each run
            dw_pass_end end{};
            end.size = sizeof end;
            end.frames = -7;
            dw_result result = DW_OK;
            if (!failingAt(k, [&] { result = dw_player_pass_end(player.get(), startOrder, 3, &end); })) {
                EXPECT_EQ(result, DW_OK);
                EXPECT_EQ(std::memcmp(&end, &expected, sizeof end), 0);
                break;
            }
            EXPECT_EQ(result, DW_ERROR_OUT_OF_MEMORY);
            EXPECT_EQ(end.frames, -7) << "untouched";
            ASSERT_EQ(dw_player_pass_end(player.get(), startOrder, 3, &end), DW_OK) << "a failure is not kept";
            EXPECT_EQ(std::memcmp(&end, &expected, sizeof end), 0);
        }
        EXPECT_GT(k, 1);
    }
}

// The module and the player made apart, the seeks by row and time and the repeat count: a
// failing allocation anywhere in them gives that call's failure and leaves things as they were.
TEST(AllocationFailure, ModulesPlayersSeeksAndTheRepeatCount) {
    const Bytes bytes = testModule();
    PlayerPtr reference = open(bytes);
    const std::vector<std::int16_t> expected = render(reference.get(), 8000);
    for (long k = 1;; ++k) {
        SCOPED_TRACE(testing::Message() << "module, allocation " << k << " failing");
        dw_result result = DW_OK;
        dw_module* module = nullptr;
        const bool failed = failingAt(k, [&] { module = dw_module_open(bytes.data(), bytes.size(), &result, nullptr, 0); });
        if (!failed) {
            ASSERT_NE(module, nullptr);
            dw_module_close(module);
            break;
        }
        if (module == nullptr) {
            EXPECT_EQ(result, DW_ERROR_OUT_OF_MEMORY);
        } else {
            EXPECT_EQ(result, DW_OK);
            dw_module_close(module);
        }
    }
    dw_module* module = dw_module_open(bytes.data(), bytes.size(), nullptr, nullptr, 0);
    ASSERT_NE(module, nullptr);
    dw_player_options options;
    dw_player_options_init(&options);
    options.repeat_count = 1;  // the end of two passes is worked out as the player is made
    PlayerPtr ended(dw_player_create(module, &options, nullptr));
    ASSERT_TRUE(ended);
    for (long k = 1;; ++k) {
        SCOPED_TRACE(testing::Message() << "player, allocation " << k << " failing");
        dw_result result = DW_OK;
        dw_player* raw = nullptr;
        const bool failed = failingAt(k, [&] { raw = dw_player_create(module, &options, &result); });
        PlayerPtr player(raw);
        if (!failed) {
            ASSERT_TRUE(player);
            break;
        }
        if (!player) {
            EXPECT_EQ(result, DW_ERROR_OUT_OF_MEMORY);
        } else {
            EXPECT_EQ(render(player.get(), 8000), expected);
        }
    }
    dw_module_close(module);

    struct Call {
        const char* name;
        dw_result (*call)(dw_player*);
    };
    const Call calls[] = {
        {"seek to a row", [](dw_player* p) { return dw_player_seek(p, 2, 3); }},
        {"seek to a time", [](dw_player* p) { return dw_player_seek_time(p, 300000); }},
        {"repeat count", [](dw_player* p) { return dw_player_set_repeat_count(p, 2); }},
    };
    for (const Call& c : calls) {
        PlayerPtr done = open(bytes);
        render(done.get(), 3000);
        ASSERT_EQ(c.call(done.get()), DW_OK) << c.name;
        const std::vector<std::int16_t> after = render(done.get(), 8000);
        for (long k = 1;; ++k) {
            SCOPED_TRACE(testing::Message() << c.name << ", allocation " << k << " failing");
            PlayerPtr player = open(bytes);  // a fresh index each run
            const std::vector<std::int16_t> before = render(player.get(), 3000);
            dw_result result = DW_OK;
            if (!failingAt(k, [&] { result = c.call(player.get()); })) {
                EXPECT_EQ(result, DW_OK);
                EXPECT_EQ(render(player.get(), 8000), after);
                break;
            }
            EXPECT_EQ(result, DW_ERROR_OUT_OF_MEMORY);
            PlayerPtr unmoved = open(bytes);
            render(unmoved.get(), 3000);
            EXPECT_EQ(render(player.get(), 8000), render(unmoved.get(), 8000)) << "nothing changed";
            EXPECT_EQ(c.call(player.get()), DW_OK) << "asked again, it works";
        }
    }
}

}  // namespace
