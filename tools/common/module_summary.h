// The summary both tools print for a module: one plain record, filled from what the engine says
// about the module it loaded, and one format for it.
#pragma once

#include <string>

namespace duskwind {

struct ModuleSummary {
    std::string name;     // from the module's header; shown through shownText
    std::string tracker;  // the tracker the header names, as name
    int channels = 0;
    int songLength = 0;  // order positions played
    int restart = 0;     // the order position the song goes on at after the last one
    int patterns = 0;
    int instruments = 0;
    int speed = 0;  // ticks per row at the start
    int bpm = 0;
    bool linear = false;           // linear frequency table, otherwise the Amiga one
    double durationSeconds = -1;   // one pass of the song; negative when not known
    bool loopsBack = false;        // the pass ends at a jump back; otherwise it was cut at the horizon
    // How the pass ends, after the time ("to the end of ..."), or why it is not known; may be empty.
    std::string passEnd;
};

// "m:ss.mmm", or "h:mm:ss.mmm" from an hour on; rounded to the millisecond.
std::string formatDuration(double seconds);
// The summary's lines, each ending in a newline, labels in one column.
std::string formatSummary(const std::string& path, const ModuleSummary& summary);

}  // namespace duskwind
