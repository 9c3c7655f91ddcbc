// Rendering a module for judging: its first pass at 44100 Hz through the render core, in a
// playing mode, optionally with only some channels' notes or some instruments heard, and with
// the frame at which each row began. Any thread; each call has its own player and song.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sequencer/player.h"

namespace duskwind::ft2judge {

struct RowStart {
    std::int32_t order;
    std::int32_t row;
    std::int64_t frame;
};

struct Render {
    std::vector<float> left, right;  // full scale 1.0
    std::vector<RowStart> rows;      // in playing order
    bool passEnded = false;          // false: stopped at the length limit
    int instrumentCount = 0;         // the song's
};

struct RenderRequest {
    PlayMode mode = PlayMode::ft2;
    // Channels whose cells are heard; the others keep only their effects that move the song or
    // change its speed, tempo or global volume (B, D, E6x, EEx, F, G, H). Empty: all.
    std::vector<int> channels;
    // Instruments (counted from 1) whose samples are heard; the others' samples play as silence.
    // Empty: all.
    std::vector<int> instruments;
    double maxSeconds = 120.0;  // a pass that never ends stops here
};

// False with the loader's reason when the module cannot be played.
bool renderModule(const std::vector<std::uint8_t>& module, const RenderRequest& request, Render* render,
                  std::string* reason);

// A sample of an instrument (counted from 1) as a signal at full scale 1.0; empty when there is none.
std::vector<float> instrumentSample(const std::vector<std::uint8_t>& module, int instrument, int sample = 0);

}  // namespace duskwind::ft2judge
