// A module file as both tools take it: read with the file checks, loaded with the loader's
// report, and told in one summary (with the length of one pass) and one compatibility report.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <duskwind/duskwind.h>
#include "tools/common/messages.h"
#include "tools/common/module_info.h"
#include "tools/common/module_summary.h"

namespace duskwind {

// One line of the compatibility report, as the engine gives it.
struct ReportLine {
    bool repaired;     // a repair of the loader's; otherwise something played differently
    std::string text;  // without a newline, not naming the module
};

struct LoadedModule {
    dw_module* engine = nullptr;  // owned; the module for the players the tools make
    dw_player* measure = nullptr;  // owned; a player of it at the rate and in the mode asked, never
                                   // rendered: what the passes are measured on
    std::vector<std::uint8_t> bytes;  // the file, for what the engine does not keep
    std::vector<ReportLine> notes;
    dw_pass_end pass{};    // the first pass from the start, at the rate and in the mode the module was loaded for
    std::int32_t mode = DW_MODE_DEFAULT;
    ModuleSummary summary;

    LoadedModule() = default;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule();
};

// Reads and loads the file for playing at the rate; false with the reason (the file's, or the
// loader's with its particulars) when it cannot be played. The first pass is measured (for the
// summary) unless measure is false, as for a report alone.
// The report is the one for the playing mode (DW_MODE_DEFAULT or DW_MODE_FT2).
bool loadModule(const char* path, std::int32_t rate, LoadedModule* module, std::string* reason,
                bool measure = true, std::int32_t mode = DW_MODE_DEFAULT);
// passes passes from row 0 of order, as the song plays them from there (for an order its first
// pass from the start does not reach).
// The rate is the one the module was loaded for. On failure (memory) frames is 0.
dw_pass_end measurePassesFrom(const LoadedModule& module, std::int32_t order, std::int32_t passes);
// How a measured pass ends, for the summary: "to the end of the order list, which goes on at
// order 2", "to order 3 row 7, which jumps back to order 1" or "to the end of order 4, which goes
// on at order 5, played before".
std::string describePassEnd(const dw_pass_end& pass, std::int32_t songLength);
// The summary's duration field for a measure of the song at the rate.
void setSummaryDuration(ModuleSummary* summary, const dw_pass_end& pass, std::int32_t rate,
                        std::int32_t songLength);
// The pattern order position order plays, 0 outside the song.
int orderPattern(const LoadedModule& module, int order);
// What --info tells: the engine's texts, counts and samples, each with its stored depth.
ModuleInfo describeModule(const LoadedModule& module, const std::string& path);
// The compatibility report as warnings, one line each ("TOOL: PATH: warning: ...").
void warnCompatibility(const Messages& messages, const std::string& path, const LoadedModule& module);

}  // namespace duskwind
