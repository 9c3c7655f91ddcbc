// The one summary format of the tools.
#include "tools/common/module_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace duskwind {

namespace {

std::string line(const char* label, const std::string& value) {
    char start[16];
    std::snprintf(start, sizeof start, "%-13s", label);
    return start + value + "\n";
}

// A module's name is outside input shown on a terminal: control bytes and escape sequences
// must not reach it, and bytes above ASCII are in no known encoding.
std::string printable(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) c = '?';
    }
    return shown;
}

}  // namespace

std::string formatDuration(double seconds) {
    const auto milliseconds = static_cast<long long>(std::llround(std::max(seconds, 0.0) * 1000.0));
    const long long hours = milliseconds / 3600000;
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
    std::string text = line("module", path);
    if (!summary.name.empty()) text += line("name", printable(summary.name));
    text += line("channels", std::to_string(summary.channels));
    text += line("song length", std::to_string(summary.songLength) + " order positions, restart at " +
                                    std::to_string(summary.restart));
    text += line("patterns", std::to_string(summary.patterns));
    text += line("instruments", std::to_string(summary.instruments));
    text += line("speed / BPM", std::to_string(summary.speed) + " / " + std::to_string(summary.bpm));
    text += line("frequencies", summary.linear ? "linear table" : "Amiga table");
    if (summary.durationSeconds >= 0) {
        const std::string duration = formatDuration(summary.durationSeconds);
        if (summary.loopsBack) {
            text += line("duration", duration + " " + (summary.passEnd.empty() ? "to the first jump back" : summary.passEnd));
        } else {
            text += line("duration", duration + " or more: " +
                                         (summary.passEnd.empty() ? "the song never jumps back" : summary.passEnd));
        }
    }
    return text;
}

}  // namespace duskwind
