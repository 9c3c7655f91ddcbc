// The WAV reader: walks the RIFF chunks for "fmt " and "data", little-endian throughout.
#include "tools/wav/wav_reader.h"

#include <cstdio>
#include <cstring>

namespace duskwind {

namespace {

std::uint32_t little32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t little16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

bool wavRead(const char* path, std::int32_t rate, std::vector<std::int16_t>* samples, std::string* error) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        *error = std::string(path) + ": cannot open";
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        *error = std::string(path) + ": not a WAV file";
        return false;
    }
    bool formatSeen = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + at;
        std::size_t size = little32(chunk + 4);
        std::size_t body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (body + 16 > bytes.size()) break;
            const unsigned char* f = bytes.data() + body;
            if (little16(f) != 1 || little16(f + 2) != 2 || little32(f + 4) != static_cast<std::uint32_t>(rate) ||
                little16(f + 14) != 16) {
                *error = std::string(path) + ": not 16-bit stereo PCM at " + std::to_string(rate) + " Hz";
                return false;
            }
            formatSeen = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!formatSeen) break;
            std::size_t available = bytes.size() - body;
            if (size > available) size = available;
            size &= ~static_cast<std::size_t>(3);
            samples->resize(size / 2);
            for (std::size_t i = 0; i < samples->size(); ++i)
                (*samples)[i] = static_cast<std::int16_t>(little16(bytes.data() + body + 2 * i));
            return true;
        }
        at = body + size + (size & 1);
    }
    *error = std::string(path) + ": no PCM data chunk";
    return false;
}

}  // namespace duskwind
