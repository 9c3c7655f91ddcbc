// The compatibility report for musicians: what a module uses that this engine plays differently
// from other trackers, and what the loader repaired in it, one line each; and a load refusal told
// with its particulars. Reads a loaded song and the loader's report; any thread.
#pragma once

#include <string>
#include <vector>

#include "music/song.h"
#include "music/xm_loader.h"
#include "sequencer/player.h"

namespace duskwind {

enum class NoteKind {
    repaired,           // the file was cut short or past a limit, and the loader or player made do
    playedDifferently,  // the module uses something this engine ignores or plays its own way
};

struct CompatibilityNote {
    NoteKind kind;
    std::string text;  // one line without a newline, not naming the module
};

// The repairs first, then what plays differently in the playing mode, each in a fixed order.
// Only the patterns the order list plays are looked at; a pattern played at several order
// positions counts once, and "first at" names the first order position (in the list's order) and
// row where a thing is used. In the default mode the lines of what the FT2 mode plays as the
// tracker does say so; in the FT2 mode only what it still plays its own way is listed.
std::vector<CompatibilityNote> compatibilityReport(const Song& song, const LoadReport& report,
                                                   PlayMode mode = PlayMode::intro);

// Why the loader refused a module, one line, with the particulars the report holds.
std::string loadRefusal(LoadFailure failure, const LoadReport& report);

}  // namespace duskwind
