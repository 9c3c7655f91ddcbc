// Reading, loading, measuring and describing a module file the one way both tools do it.
#include "tools/common/loaded_module.h"

#include <algorithm>

#include "music/xm_loader.h"
#include "tools/common/module_file.h"

namespace duskwind {

namespace {

// A text field of the header, up to a terminating zero, without trailing blanks: the name (20
// bytes after the 17-byte identification) or the tracker's name (20 bytes after the 0x1A that
// follows the name). The summary makes it printable.
std::string headerText(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    std::string text;
    for (std::size_t k = from; k < from + 20 && k < bytes.size() && bytes[k] != 0; ++k) text += static_cast<char>(bytes[k]);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::uint32_t little32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Why a module that loads has no song to play, or empty. The loader takes whatever a file holds
// and plays what is missing as silence, which is right for a file cut inside its patterns or
// samples (what is there still plays) but not for one that ends inside its header (a download
// cut early, a file that only begins like a module): that would render silence and report
// success. Nor is a song with no order or no channel one to play.
std::string noSongReason(const std::vector<std::uint8_t>& bytes, const Song& song) {
    // The header runs from offset 60 for its declared size; the fields up to the order table
    // (80 bytes) and the orders played must be there, and so must the order table as far as the
    // declared size reaches (at most its 256 entries).
    constexpr std::uint64_t fieldsEnd = 80;
    constexpr std::uint64_t tableEnd = fieldsEnd + 256;
    std::uint64_t needed = fieldsEnd + static_cast<std::uint64_t>(std::max<int>(song.songLength, 0));
    if (bytes.size() >= 64) needed = std::max<std::uint64_t>(needed, std::min<std::uint64_t>(60 + little32(bytes, 60), tableEnd));
    if (bytes.size() < needed) {
        return "cut short inside its header: the file has " + std::to_string(bytes.size()) +
               " bytes and the header alone needs " + (bytes.size() < 64 ? "at least " : "") + std::to_string(needed) +
               "; there is no song to play";
    }
    if (song.songLength <= 0) return "the module declares no order: there is no song to play";
    if (song.channelCount <= 0) return "the module declares no channel: there is no song to play";
    return "";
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
    if (const std::string refusal = noSongReason(bytes, song); !refusal.empty()) {
        *reason = refusal;
        return false;
    }
    module->notes = compatibilityReport(song, module->report);
    if (measure) module->pass = measureDuration(song, rate, durationHorizonSeconds * rate);
    ModuleSummary& summary = module->summary;
    summary.name = headerText(bytes, 17);
    summary.tracker = headerText(bytes, 38);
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
