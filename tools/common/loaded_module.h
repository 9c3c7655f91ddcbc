// A module file as both tools take it: read with the file checks, loaded with the loader's
// report, and told in one summary (with the length of one pass) and one compatibility report.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <duskwind/duskwind.h>
#include "core/compatibility.h"
#include "core/duration.h"
#include "music/song.h"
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
    Song* song = nullptr;  // owned; what the measures of passes and the summary read
    dw_module* engine = nullptr;  // owned; the same module for the players the tools make (dw_*)
    std::vector<std::uint8_t> bytes;  // the file, for what the engine does not keep
    LoadReport report{};
    std::vector<ReportLine> notes;
    SongDuration pass{};   // the first pass from the start, at the rate and in the mode the module was loaded for
    PlayMode mode = PlayMode::intro;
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
SongDuration measurePassesFrom(const LoadedModule& module, std::int32_t rate, std::int32_t order, std::int32_t passes);
// How a measured pass ends, for the summary: "to the end of the order list, which goes on at
// order 2", "to order 3 row 7, which jumps back to order 1" or "to the end of order 4, which goes
// on at order 5, played before".
std::string describePassEnd(const SongDuration& pass, std::int32_t songLength);
// The summary's duration field for a measure of the song at the rate.
void setSummaryDuration(ModuleSummary* summary, const SongDuration& pass, std::int32_t rate,
                        std::int32_t songLength);
// The stored depth of each sample of the first instruments instruments (8 or 16; 0 where the
// file ends first), which the engine does not keep: it holds every sample in 16 bits. Found by
// stepping over the file's records the way the loader reads them (a pattern's header of its
// stated length, at least 9 bytes, and its packed data; an instrument's header of its stated
// size, 40-byte sample headers, then the samples' bytes), each read checked against the file's
// end, each count bounded by the header's. Any bytes may be given (fuzz/sample_bits_fuzzer.cpp).
std::vector<std::vector<int>> storedSampleBits(const std::vector<std::uint8_t>& bytes, int instruments);
// The pattern order position order plays, 0 outside the song (the public API has no call for
// the order list yet).
int orderPattern(const LoadedModule& module, int order);
// What --info tells: the engine's texts, counts and samples, with each sample's stored depth.
ModuleInfo describeModule(const LoadedModule& module, const std::string& path);
// The compatibility report as warnings, one line each ("TOOL: PATH: warning: ...").
void warnCompatibility(const Messages& messages, const std::string& path, const LoadedModule& module);

}  // namespace duskwind
