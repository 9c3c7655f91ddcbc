// The golden renders: which modules are rendered at which rates for how long in which playing
// mode, and the SHA-256 of the 16-bit stereo output each one gives from the song's start, as the
// intro's ring receives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "duskwind/duskwind.h"
#include "sequencer/player.h"

namespace duskwind {

struct GoldenCase {
    std::string name;                  // module, "-ft2" in FT2's mode, and rate: "intro-ft2-44100"
    std::vector<std::uint8_t> module;  // the XM bytes
    std::int32_t rate;
    std::int64_t blocks;               // output blocks of 20 ms rendered from the start
    PlayMode mode = PlayMode::intro;   // the player's mode, set before the song starts
};

// A player of the public API for the case: its module at its rate, in its mode (through
// dw_player_options.mode), with the default options otherwise. Null, with the reason in error,
// when it cannot be made.
dw_player* openApiPlayer(const GoldenCase& golden, char* error, std::size_t errorSize);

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
