// The live line in its forms, from the fullest to the shortest; the first that fits is shown.
#include "tools/xmplay/live_line.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace duskwind {

// Turns a playback state into one line of text fitted to a width. liveLine prepares the shared
// pieces with formatClock and joined, builds every form of the line from them, and returns the
// first that fits or else a cut of the last. Nothing is kept between calls. formatClock must go on
// ending in a point and two digits, because liveLine cuts those three characters off for its
// shortest form.
std::string formatClock(double seconds) {
    // Rounding down once and taking every field from the same integer prevents a reading of 60
    // seconds: 59.999 gives 0:59.99. Negative times count as zero.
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

namespace {

// The pieces one after another. Built by appending: GCC 12 at -O3 reports a false -Wrestrict
// overlap for chains of operator+ on strings.
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (std::string_view piece : pieces) text.append(piece);
    return text;
}

}  // namespace

std::string liveLine(const LiveState& state, int width) {
    const std::string clock = formatClock(state.seconds);
    // A negative total stands for no total, and the clock is then shown alone.
    const std::string time = state.total >= 0 ? joined({clock, " / ", formatClock(state.total)}) : clock;
    const std::string shortTime = clock.substr(0, clock.size() - 3);
    char gainText[32] = "";
    // Rounded to whole decibels with the sign always shown; a gain of exactly 0 leaves the text
    // empty.
    if (state.gainDb != 0) std::snprintf(gainText, sizeof gainText, "  gain %+.0f dB", state.gainDb);
    // Optional pieces carry their own leading spaces, so an absent one leaves no gap.
    const std::string muted = joined({gainText, state.muted.empty() ? "" : "  mute ", state.muted});
    const std::string paused = joined({muted, state.repeat ? "  repeat" : "", state.paused ? "  paused" : ""});
    const std::string order = joined({std::to_string(state.order), "/", std::to_string(state.songLength)});
    const std::string file =
        state.files > 1 ? joined({"[", std::to_string(state.file), "/", std::to_string(state.files), "] "}) : "";
    const std::string pattern = std::to_string(state.pattern);
    const std::string row = std::to_string(state.row);
    const std::vector<std::string> forms = {
        joined({file, "order ", order, "  pattern ", pattern, "  row ", row, "  ", time, paused}),
        joined({"order ", order, "  pattern ", pattern, "  row ", row, "  ", time, paused}),
        joined({"ord ", order, " row ", row, " ", time, state.repeat ? " rep" : "", state.paused ? " paused" : ""}),
        joined({order, ":", row, " ", clock, state.paused ? " ||" : ""}),
        joined({shortTime, state.paused ? " ||" : ""}),
    };
    // One column stays free, so a width of 80 allows 79 characters; widths of 1 or less still
    // allow one.
    const auto room = static_cast<std::size_t>(width > 1 ? width - 1 : 1);
    for (const std::string& form : forms) {
        if (form.size() <= room) return form;
    }
    // Reached only when even the bare time is too long: a width of 4 cuts 1:15 to 1:1.
    return forms.back().substr(0, room);
}

}  // namespace duskwind
