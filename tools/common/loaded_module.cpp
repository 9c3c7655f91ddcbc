// Reading, loading, measuring and describing a module file the one way both tools do it.
#include "tools/common/loaded_module.h"

#include "music/xm_loader.h"
#include "tools/common/module_file.h"

namespace duskwind {

namespace {

// The header's name field: 20 bytes after the 17-byte identification, up to a terminating zero,
// without trailing blanks. The summary makes it printable.
std::string headerName(const std::vector<std::uint8_t>& bytes) {
    std::string name;
    for (std::size_t k = 17; k < 37 && k < bytes.size() && bytes[k] != 0; ++k) name += static_cast<char>(bytes[k]);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

}  // namespace

LoadedModule::~LoadedModule() { freeSong(song); }

std::string describePassEnd(const SongDuration& pass, std::int32_t songLength) {
    const PassEnd& end = pass.end;
    const std::string target = "order " + std::to_string(end.order) + (end.row != 0 ? " row " + std::to_string(end.row) : "");
    if (end.byEffect) {
        return "to order " + std::to_string(end.fromOrder) + " row " + std::to_string(end.fromRow) +
               ", which jumps back to " + target;
    }
    if (end.fromOrder >= songLength - 1) return "to the end of the order list, which goes on at " + target;
    return "to the end of order " + std::to_string(end.fromOrder) + ", which goes on at " + target + ", played before";
}

void setSummaryDuration(ModuleSummary* summary, const SongDuration& pass, std::int32_t rate,
                        std::int32_t songLength) {
    summary->durationSeconds = static_cast<double>(pass.frames) / rate;
    summary->loopsBack = pass.loopsBack;
    if (pass.loopsBack) {
        summary->passEnd = describePassEnd(pass, songLength);
    } else if (pass.rowBudgetSpent) {
        summary->passEnd = "no jump back within the " + std::to_string(durationRowBudget) + " rows a measure runs";
    } else {
        summary->passEnd.clear();
    }
}

bool loadModule(const char* path, std::int32_t rate, LoadedModule* module, std::string* reason, bool measure) {
    std::vector<std::uint8_t> bytes;
    if (!readModuleFile(path, &bytes, reason)) return false;
    LoadFailure failure = LoadFailure::none;
    module->song = loadSongFromMemory(bytes.data(), bytes.size(), nullptr, &failure, &module->report);
    if (module->song == nullptr) {
        *reason = loadRefusal(failure, module->report);
        return false;
    }
    const Song& song = *module->song;
    module->notes = compatibilityReport(song, module->report);
    if (measure) module->pass = measureDuration(song, rate, durationHorizonSeconds * rate);
    ModuleSummary& summary = module->summary;
    summary.name = headerName(bytes);
    summary.channels = song.channelCount;
    summary.songLength = song.songLength;
    summary.restart = song.restartPosition;
    summary.patterns = song.patternCount;
    summary.instruments = song.instrumentCount;
    summary.speed = song.defaultSpeed;
    summary.bpm = song.defaultBpm;
    summary.linear = (song.flags & linearFrequencyTable) != 0;
    if (measure) setSummaryDuration(&summary, module->pass, rate, song.songLength);
    return true;
}

void warnCompatibility(const Messages& messages, const std::string& path, const LoadedModule& module) {
    for (const CompatibilityNote& note : module.notes) printWarning(messages, path, note.text);
}

}  // namespace duskwind
