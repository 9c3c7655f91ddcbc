// Reading, loading, measuring and describing a module file the one way both tools do it.
#include "tools/common/loaded_module.h"

#include <algorithm>

#include "music/xm_loader.h"
#include "tools/common/module_file.h"

namespace duskwind {

namespace {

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

std::vector<std::vector<int>> storedSampleBits(const std::vector<std::uint8_t>& bytes, int instruments) {
    const std::uint64_t size = bytes.size();
    auto has = [&](std::uint64_t at, std::uint64_t count) { return at <= size && count <= size - at; };
    auto u16 = [&](std::uint64_t at) { return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&](std::uint64_t at) { return little32(bytes, static_cast<std::size_t>(at)); };
    std::vector<std::vector<int>> bits(static_cast<std::size_t>(std::max(instruments, 0)));
    if (!has(60, 16)) return bits;
    std::uint64_t at = 60 + std::uint64_t{u32(60)};
    const std::uint32_t patterns = u16(70);
    for (std::uint32_t p = 0; p < patterns; ++p) {
        if (!has(at, 9)) return bits;
        at += std::max<std::uint64_t>(u32(at), 9) + std::uint64_t{u16(at + 7)};
    }
    for (auto& instrument : bits) {
        if (!has(at, 29)) return bits;
        const std::uint32_t count = std::min<std::uint32_t>(u16(at + 27), 16);
        std::uint64_t header = at + u32(at);
        std::uint64_t data = 0;
        for (std::uint32_t j = 0; j < count; ++j, header += 40) {
            if (!has(header, 40)) {
                instrument.resize(count, 0);
                return bits;
            }
            instrument.push_back((bytes[header + 14] & 0x10) != 0 ? 16 : 8);
            data += u32(header);
        }
        at = header + data;
    }
    return bits;
}

int orderPattern(const LoadedModule& module, int order) {
    const Song* song = module.song;
    return song != nullptr && order >= 0 && order < song->songLength ? song->orderTable[order] : 0;
}

ModuleInfo describeModule(const LoadedModule& module, const std::string& path) {
    const Song& song = *module.song;
    ModuleInfo info;
    info.path = path;
    info.title = dw_module_name(module.engine);
    info.tracker = dw_module_tracker(module.engine);
    info.durationSeconds = module.summary.loopsBack ? module.summary.durationSeconds : -1;
    info.channels = song.channelCount;
    info.songLength = song.songLength;
    info.restart = song.restartPosition;
    info.patterns = song.patternCount;
    info.speed = song.defaultSpeed;
    info.bpm = song.defaultBpm;
    info.linear = (song.flags & linearFrequencyTable) != 0;
    const std::vector<std::vector<int>> bits = storedSampleBits(module.bytes, song.instrumentCount);
    for (std::int32_t i = 0; i < song.instrumentCount; ++i) {
        const Instrument& held = song.instruments[i];
        InstrumentInfo instrument;
        instrument.name = dw_module_instrument_name(module.engine, i);
        for (std::int32_t j = 0; j < held.sampleCount; ++j) {
            const Sample& s = *held.samples[j];
            SampleInfo sample;
            const char* name = dw_module_sample_name(module.engine, i, j);
            sample.name = name != nullptr ? name : "";
            sample.frames = s.length;
            sample.loop = s.loopMode == loopForward    ? SampleInfo::Loop::forward
                          : s.loopMode == loopPingPong ? SampleInfo::Loop::pingPong
                                                       : SampleInfo::Loop::none;
            if (sample.loop != SampleInfo::Loop::none) {
                sample.loopStart = s.loopStart;
                sample.loopLength = s.loopLength;
            }
            const auto& stored = bits[static_cast<std::size_t>(i)];
            sample.bits = static_cast<std::size_t>(j) < stored.size() ? stored[static_cast<std::size_t>(j)] : 0;
            sample.volume = s.volume;
            sample.finetune = s.finetune;
            sample.relativeNote = s.relativeNote;
            sample.panning = s.panning;
            instrument.samples.push_back(sample);
        }
        info.instruments.push_back(instrument);
    }
    return info;
}

LoadedModule::~LoadedModule() {
    dw_module_close(engine);
    freeSong(song);
}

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

SongDuration measurePassesFrom(const LoadedModule& module, std::int32_t rate, std::int32_t order, std::int32_t passes) {
    return measurePasses(*module.song, rate, order, passes, durationHorizonSeconds * rate, module.mode);
}

bool loadModule(const char* path, std::int32_t rate, LoadedModule* module, std::string* reason, bool measure,
                std::int32_t mode) {
    std::vector<std::uint8_t> bytes;
    if (!readModuleFile(path, &bytes, reason)) return false;
    module->bytes = bytes;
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
    char error[160] = "";
    module->engine = dw_module_open(bytes.data(), bytes.size(), nullptr, error, sizeof error);
    if (module->engine == nullptr) {
        *reason = error;
        return false;
    }
    // The report for the mode: the public dw_player_note gives the default mode's alone.
    module->mode = mode == DW_MODE_FT2 ? PlayMode::ft2 : PlayMode::intro;
    for (const CompatibilityNote& note : compatibilityReport(song, module->report, module->mode)) {
        module->notes.push_back(ReportLine{note.kind == NoteKind::repaired, note.text});
    }
    if (measure) module->pass = measureDuration(song, rate, durationHorizonSeconds * rate, module->mode);
    ModuleSummary& summary = module->summary;
    summary.name = dw_module_name(module->engine);
    summary.tracker = dw_module_tracker(module->engine);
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
    for (const ReportLine& note : module.notes) printWarning(messages, path, note.text);
}

}  // namespace duskwind
