// The golden renders: which modules are rendered at which rates for how long, and the SHA-256 of
// the 16-bit stereo output each one gives from the song's start, as the intro's ring receives it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace duskwind {

struct GoldenCase {
    std::string name;                  // module and rate, e.g. "intro-44100"
    std::vector<std::uint8_t> module;  // the XM bytes
    std::int32_t rate;
    std::int64_t blocks;               // output blocks of 20 ms rendered from the start
};

std::vector<GoldenCase> goldenCases();
// SHA-256 (hex) of the whole render; empty when the module or the output could not be set up.
std::string renderHash(const GoldenCase& golden);

// The committed hash file: one "name rate blocks sha256" line per case.
struct GoldenHash {
    std::string name;
    std::int32_t rate;
    std::int64_t blocks;
    std::string sha256;
};
std::vector<GoldenHash> parseGoldenHashes(const std::string& text);
std::string formatGoldenHashes(const std::vector<GoldenHash>& hashes);

}  // namespace duskwind
