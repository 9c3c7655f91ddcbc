// The levels of a render and their command-line forms.
#include "tools/xmrender/render_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace duskwind {

void convertFrames(const float* mix, std::size_t frames, float gain, bool swap, std::int16_t* out) {
    for (std::size_t k = 0; k < frames * 2; ++k) {
        // nearbyint rounds to nearest, ties to even, in the default rounding mode.
        const float scaled = mix[k] * gain * 32768.0f;
        const float held = std::min(std::max(std::nearbyint(scaled), -32768.0f), 32767.0f);
        out[k] = static_cast<std::int16_t>(held);
    }
    if (swap) swapSides(out, frames);
}

void swapSides(std::int16_t* frames, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) std::swap(frames[2 * k], frames[2 * k + 1]);
}

}  // namespace duskwind
