// The levels of a render and their command-line forms.
#include "tools/xmrender/render_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace duskwind {

bool parseGain(const char* text, double* decibels, std::string* reason) {
    const std::string value = text;
    std::size_t digits = value.find_first_not_of("+-") ;
    bool ok = digits <= 1 && digits < value.size() &&
              value.find_first_not_of("0123456789.", digits) == std::string::npos &&
              std::count(value.begin(), value.end(), '.') <= 1 && value[digits] != '.';
    const double parsed = ok ? std::strtod(value.c_str(), nullptr) : 0.0;
    if (!ok || !(parsed >= lowestGainDb && parsed <= highestGainDb)) {
        *reason = "--gain wants decibels from -60 to +24 (such as -6 or 3.5), not " + value;
        return false;
    }
    *decibels = parsed;
    return true;
}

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
