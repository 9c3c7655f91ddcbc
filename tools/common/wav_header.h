// The 44-byte header of a 16-bit stereo PCM WAV file, little-endian throughout. The Windows
// build writes its WAV files with it; elsewhere libsndfile writes the same header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace duskwind {

constexpr int wavHeaderBytes = 44;
// The most frames one WAV file can describe: its sizes are 32-bit byte counts.
constexpr std::uint64_t wavMaxFrames = (0xFFFFFFFFull - 36) / 4;

void fillWavHeader(std::uint8_t* header, std::int32_t rate, std::uint64_t frames);
// The header with the tags as a LIST INFO chunk between the format and the data, laid out as
// libsndfile lays it out (INAM for the title, then ICMT for the comment, each text with a
// terminating zero and padded to an even size), so both builds write the same bytes. Tags are
// given as files hold them (tagText); empty ones are left out, and with none the header is the
// canonical 44 bytes.
std::vector<std::uint8_t> wavHeaderWithTags(std::int32_t rate, std::uint64_t frames, const std::string& title,
                                            const std::string& comment);
// Stores 16-bit samples as little-endian bytes, 2 per sample.
void putLittleEndianSamples(std::uint8_t* to, const std::int16_t* samples, std::size_t count);

}  // namespace duskwind
