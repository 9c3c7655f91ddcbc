// A module file as both tools take it: read with the file checks, loaded with the loader's
// report, and told in one summary (with the length of one pass) and one compatibility report.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/compatibility.h"
#include "core/duration.h"
#include "music/song.h"
#include "tools/common/messages.h"
#include "tools/common/module_summary.h"

namespace duskwind {

struct LoadedModule {
    Song* song = nullptr;  // owned
    LoadReport report{};
    std::vector<CompatibilityNote> notes;
    SongDuration pass{};   // the first pass from the start, at the rate the module was loaded for
    ModuleSummary summary;

    LoadedModule() = default;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule();
};

// Reads and loads the file for playing at the rate; false with the reason (the file's, or the
// loader's with its particulars) when it cannot be played. The first pass is measured (for the
// summary) unless measure is false, as for a report alone.
bool loadModule(const char* path, std::int32_t rate, LoadedModule* module, std::string* reason,
                bool measure = true);
// How a measured pass ends, for the summary: "to the end of the order list, which goes on at
// order 2", "to order 3 row 7, which jumps back to order 1" or "to the end of order 4, which goes
// on at order 5, played before".
std::string describePassEnd(const SongDuration& pass, std::int32_t songLength);
// The summary's duration field for a measure of the song at the rate.
void setSummaryDuration(ModuleSummary* summary, const SongDuration& pass, std::int32_t rate,
                        std::int32_t songLength);
// The compatibility report as warnings, one line each ("TOOL: PATH: warning: ...").
void warnCompatibility(const Messages& messages, const std::string& path, const LoadedModule& module);

}  // namespace duskwind
