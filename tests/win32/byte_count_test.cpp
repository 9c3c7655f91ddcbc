// The extension of the wave device's 32-bit byte count to 64 bits across its wraps.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "output/win32/byte_count.h"

using namespace duskwind;

namespace {

struct Readings {
    const char* what;
    std::vector<std::uint32_t> readings;
    std::uint64_t expected;  // the extended count after the last reading
};

class ByteCountTest : public testing::TestWithParam<Readings> {};

TEST_P(ByteCountTest, ExtendsTheReadings) {
    ByteCount count{};
    std::uint64_t last = 0;
    for (std::uint32_t reading : GetParam().readings) {
        const std::uint64_t now = extendByteCount(count, reading);
        EXPECT_GE(now, last) << "the count moved backwards";
        last = now;
    }
    EXPECT_EQ(last, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Wraps, ByteCountTest,
    testing::Values(
        Readings{"plain", {0, 3536, 353600}, 353600},
        Readings{"one wrap", {0xFFFFF000u, 0x00000100u}, 0x100000100ull},
        Readings{"wrap onto zero", {0xFFFFFFFCu, 0}, 0x100000000ull},
        Readings{"two wraps", {0xC0000000u, 0x10u, 0x90000000u, 0x20u}, 0x200000020ull},
        Readings{"small step back is jitter", {1000, 996, 1004}, 1004},
        Readings{"half range back is jitter", {0x80000000u, 0x00000001u}, 0x80000000ull},
        Readings{"same reading twice", {353600, 353600}, 353600}),
    [](const testing::TestParamInfo<Readings>& param) {
        std::string name = param.param.what;
        for (char& c : name) {
            if (c == ' ') c = '_';
        }
        return name;
    });

// 2^30 frames is no multiple of the ring, so a bare 32-bit count makes the cursor's block jump at
// the wrap; the extended count keeps it stepping one block at a time (44100 Hz ring).
TEST(ByteCountBlocks, CursorBlockStepsOnAcrossTheWrap) {
    constexpr std::uint64_t ringFrames = 88400;
    constexpr std::uint64_t blockFrames = 884;
    constexpr std::uint64_t step = blockFrames * 4;
    auto blockOf = [](std::uint64_t bytes) { return bytes / 4 % ringFrames / blockFrames; };
    ByteCount count{};
    std::uint64_t bytes = (0x100000000ull / (ringFrames * 4) - 1) * ringFrames * 4;
    std::uint64_t block = blockOf(extendByteCount(count, static_cast<std::uint32_t>(bytes)));
    ASSERT_EQ(block, 0u);
    for (int i = 0; i < 150; ++i) {
        bytes += step;
        const std::uint64_t next = blockOf(extendByteCount(count, static_cast<std::uint32_t>(bytes)));
        ASSERT_EQ(next, (block + 1) % 100) << "after " << i + 1 << " blocks";
        block = next;
    }
    EXPECT_GT(bytes, 0x100000000ull);
}

}  // namespace
