// The one summary format of the tools.
#include "tools/common/module_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/common/messages.h"

namespace duskwind {

namespace {

// Formats a ModuleSummary as labelled lines and a duration as clock time. formatSummary builds its
// text from top to bottom, with each line padded here so that the values start in column 14.
// Optional facts drop their whole line instead of showing an empty value. formatDuration also
// stands on its own and serves the longer module listing.
std::string line(const char* label, const std::string& value) {
    char start[16];
    std::snprintf(start, sizeof start, "%-13s", label);
    return start + value + "\n";
}

}  // namespace

std::string formatDuration(double seconds) {
    // Rounding happens once, before the split, so a carry reaches the larger units: 59.9996 s
    // becomes 60000 ms and prints as 1:00.000. Negative input is treated as zero.
    const auto milliseconds = static_cast<long long>(std::llround(std::max(seconds, 0.0) * 1000.0));
    const long long hours = milliseconds / 3600000;
    // The remainder drops whole hours: 3725.5 s is 62 minutes, which leaves 2, and prints as
    // 1:02:05.500.
    const long long minutes = milliseconds / 60000 % 60;
    const long long wholeSeconds = milliseconds / 1000 % 60;
    const long long fraction = milliseconds % 1000;
    char text[48];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", hours, minutes, wholeSeconds, fraction);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", minutes, wholeSeconds, fraction);
    }
    return text;
}

std::string formatSummary(const std::string& path, const ModuleSummary& summary) {
    std::string text = line("module", shownText(path));
    if (!summary.name.empty()) text += line("name", shownText(summary.name));
    text += line("channels", std::to_string(summary.channels));
    text += line("song length", std::to_string(summary.songLength) + " order positions, restart at " +
                                    std::to_string(summary.restart));
    text += line("patterns", std::to_string(summary.patterns));
    text += line("instruments", std::to_string(summary.instruments));
    text += line("speed / BPM", std::to_string(summary.speed) + " / " + std::to_string(summary.bpm));
    text += line("frequencies", summary.linear ? "linear table" : "Amiga table");
    // A negative duration means unknown, and the line is left out.
    if (summary.durationSeconds >= 0) {
        const std::string duration = formatDuration(summary.durationSeconds);
        if (summary.loopsBack) {
            text += line("duration", duration + " " + (summary.passEnd.empty() ? "to the first jump back" : summary.passEnd));
        } else {
            // The pass was cut off before any jump back, so the time is only a lower bound.
            text += line("duration", duration + " or more: " +
                                         (summary.passEnd.empty() ? "the song never jumps back" : summary.passEnd));
        }
    }
    return text;
}

}  // namespace duskwind
