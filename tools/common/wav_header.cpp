// The canonical PCM WAV header and the little-endian sample bytes behind it.
#include "tools/common/wav_header.h"

#include <algorithm>
#include <cstddef>

namespace duskwind {

namespace {

void put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

}  // namespace

void fillWavHeader(std::uint8_t* header, std::int32_t rate, std::uint64_t frames) {
    const auto dataBytes = static_cast<std::uint32_t>(frames * 4);
    const auto byteRate = static_cast<std::uint32_t>(rate) * 4;
    std::copy_n("RIFF", 4, header);
    put32(header + 4, 36 + dataBytes);
    std::copy_n("WAVEfmt ", 8, header + 8);
    put32(header + 16, 16);
    put16(header + 20, 1);  // PCM
    put16(header + 22, 2);  // channels
    put32(header + 24, static_cast<std::uint32_t>(rate));
    put32(header + 28, byteRate);
    put16(header + 32, 4);  // bytes per frame
    put16(header + 34, 16);
    std::copy_n("data", 4, header + 36);
    put32(header + 40, dataBytes);
}

void putLittleEndianSamples(std::uint8_t* to, const std::int16_t* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) put16(to + i * 2, static_cast<std::uint16_t>(samples[i]));
}

}  // namespace duskwind
