// The canonical PCM WAV header and the little-endian sample bytes behind it.
#include "tools/common/wav_header.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace duskwind {

namespace {

// Stores the low 16 bits, low byte first, whatever the host's byte order; higher bits are dropped.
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
    // A frame is 4 bytes, two 16-bit channels. Callers keep frames within wavMaxFrames, so that
    // adding 36 below still fits 32 bits.
    const auto dataBytes = static_cast<std::uint32_t>(frames * 4);
    const auto byteRate = static_cast<std::uint32_t>(rate) * 4;
    std::copy_n("RIFF", 4, header);
    // The RIFF size leaves out its own 8 bytes of id and size: 44 - 8 = 36.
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

std::vector<std::uint8_t> wavHeaderWithTags(std::int32_t rate, std::uint64_t frames, const std::string& title,
                                            const std::string& comment) {
    std::vector<std::uint8_t> list;
    for (const auto& [id, text] : {std::pair<const char*, const std::string*>{"INAM", &title}, {"ICMT", &comment}}) {
        if (text->empty()) continue;
        // Counts the terminating zero and rounds up to even: 4 or 5 characters both give 6.
        const std::size_t size = (text->size() + 2) & ~std::size_t{1};
        const std::size_t at = list.size();
        // The zero fill supplies the terminator and any padding, as only the text is copied over
        // it.
        list.resize(at + 8 + size, 0);
        std::copy_n(id, 4, list.data() + at);
        put32(list.data() + at + 4, static_cast<std::uint32_t>(size));
        std::copy(text->begin(), text->end(), list.data() + at + 8);
    }
    std::vector<std::uint8_t> header(wavHeaderBytes);
    fillWavHeader(header.data(), rate, frames);
    if (list.empty()) return header;
    std::vector<std::uint8_t> chunk(12);
    std::copy_n("LIST", 4, chunk.data());
    put32(chunk.data() + 4, static_cast<std::uint32_t>(4 + list.size()));
    std::copy_n("INFO", 4, chunk.data() + 8);
    chunk.insert(chunk.end(), list.begin(), list.end());
    // Offset 36 is where the data chunk's id starts; inserting here keeps that id and its size
    // last, directly before the samples.
    header.insert(header.begin() + 36, chunk.begin(), chunk.end());
    // The size set by fillWavHeader covers 44 bytes only, so it is stated again with the tags
    // included.
    put32(header.data() + 4, static_cast<std::uint32_t>(header.size() - 8 + frames * 4));
    return header;
}

void putLittleEndianSamples(std::uint8_t* to, const std::int16_t* samples, std::size_t count) {
    // The count is of samples, not frames; the cast keeps the bit pattern, so -2 becomes FE FF.
    for (std::size_t i = 0; i < count; ++i) put16(to + i * 2, static_cast<std::uint16_t>(samples[i]));
}

}  // namespace duskwind
