// The 44-byte header of a 16-bit stereo PCM WAV file, little-endian throughout. The Windows
// build writes its WAV files with it; elsewhere libsndfile writes the same header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace duskwind {

constexpr int wavHeaderBytes = 44;
// The most frames one WAV file can describe: its sizes are 32-bit byte counts.
constexpr std::uint64_t wavMaxFrames = (0xFFFFFFFFull - 36) / 4;

void fillWavHeader(std::uint8_t* header, std::int32_t rate, std::uint64_t frames);
// Stores 16-bit samples as little-endian bytes, 2 per sample.
void putLittleEndianSamples(std::uint8_t* to, const std::int16_t* samples, std::size_t count);

}  // namespace duskwind
