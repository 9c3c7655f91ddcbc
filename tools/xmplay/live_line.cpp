// The live line in its forms, from the fullest to the shortest; the first that fits is shown.
#include "tools/xmplay/live_line.h"

#include <cmath>
#include <cstdio>
#include <vector>

std::string formatClock(double seconds) {
    const auto hundredths = static_cast<long long>(std::floor(std::max(seconds, 0.0) * 100.0));
    const long long hours = hundredths / 360000;
    const long long minutes = hundredths / 6000 % 60;
    const long long whole = hundredths / 100 % 60;
    char text[48];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", hours, minutes, whole, hundredths % 100);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", minutes, whole, hundredths % 100);
    }
    return text;
}

std::string liveLine(const LiveState& state, int width) {
    const std::string time = formatClock(state.seconds) + (state.total >= 0 ? " / " + formatClock(state.total) : "");
    const std::string shortTime = formatClock(state.seconds).substr(0, formatClock(state.seconds).size() - 3);
    const std::string paused = state.paused ? "  paused" : "";
    const std::string order = std::to_string(state.order) + "/" + std::to_string(state.songLength);
    const std::string file =
        state.files > 1 ? "[" + std::to_string(state.file) + "/" + std::to_string(state.files) + "] " : "";
    const std::vector<std::string> forms = {
        file + "order " + order + "  pattern " + std::to_string(state.pattern) + "  row " + std::to_string(state.row) +
            "  " + time + paused,
        "order " + order + "  pattern " + std::to_string(state.pattern) + "  row " + std::to_string(state.row) + "  " +
            time + paused,
        "ord " + order + " row " + std::to_string(state.row) + " " + time + (state.paused ? " paused" : ""),
        order + ":" + std::to_string(state.row) + " " + formatClock(state.seconds) + (state.paused ? " ||" : ""),
        shortTime + (state.paused ? " ||" : ""),
    };
    const auto room = static_cast<std::size_t>(width > 1 ? width - 1 : 1);
    for (const std::string& form : forms) {
        if (form.size() <= room) return form;
    }
    return forms.back().substr(0, room);
}
