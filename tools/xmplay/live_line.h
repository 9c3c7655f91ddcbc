// xmplay's live line: what is heard (file, order, pattern, row), the time heard and the total,
// the gain, the muted channels and the repeat and pause marks, fitted into the terminal's width. Portable; main thread.
#pragma once

#include <string>

namespace duskwind {

struct LiveState {
    int file = 1;          // counted from 1
    int files = 1;
    int order = 0;
    int songLength = 0;
    int pattern = 0;
    int row = 0;
    double seconds = 0;    // the song's time heard
    double total = -1;     // what is to be played, in seconds; negative when not known
    bool paused = false;
    bool repeat = false;   // the song plays on past its passes
    std::string muted;     // the muted channels, as "2,4-6"; empty when none
    double gainDb = 0;     // the gain asked for; shown when not 0
};

// "m:ss.cc", or "h:mm:ss.cc" from an hour on, truncated to the hundredth.
std::string formatClock(double seconds);
// The line, at most width - 1 columns (a line that filled the last column would wrap in some
// terminals), dropping the less useful parts first; never empty for a width of 2 or more.
std::string liveLine(const LiveState& state, int width);

}  // namespace duskwind
