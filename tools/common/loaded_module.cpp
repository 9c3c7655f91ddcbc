// Reading, loading, measuring and describing a module file the one way both tools do it.
#include "tools/common/loaded_module.h"

#include <algorithm>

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
std::string noSongReason(const std::vector<std::uint8_t>& bytes, const dw_module_info& song) {
    // The header runs from offset 60 for its declared size; the fields up to the order table
    // (80 bytes) and the orders played must be there, and so must the order table as far as the
    // declared size reaches (at most its 256 entries).
    constexpr std::uint64_t fieldsEnd = 80;
    constexpr std::uint64_t tableEnd = fieldsEnd + 256;
    std::uint64_t needed = fieldsEnd + static_cast<std::uint64_t>(std::max<int>(song.song_length, 0));
    if (bytes.size() >= 64) needed = std::max<std::uint64_t>(needed, std::min<std::uint64_t>(60 + little32(bytes, 60), tableEnd));
    if (bytes.size() < needed) {
        return "cut short inside its header: the file has " + std::to_string(bytes.size()) +
               " bytes and the header alone needs " + (bytes.size() < 64 ? "at least " : "") + std::to_string(needed) +
               "; there is no song to play";
    }
    if (song.song_length <= 0) return "the module declares no order: there is no song to play";
    if (song.channels <= 0) return "the module declares no channel: there is no song to play";
    return "";
}

}  // namespace

int orderPattern(const LoadedModule& module, int order) {
    return std::max(dw_module_order(module.engine, order), 0);
}

ModuleInfo describeModule(const LoadedModule& module, const std::string& path) {
    // The header's values were read into the summary when the module was loaded.
    const ModuleSummary& summary = module.summary;
    ModuleInfo info;
    info.path = path;
    info.title = summary.name;
    info.tracker = summary.tracker;
    info.durationSeconds = summary.loopsBack ? summary.durationSeconds : -1;
    info.channels = summary.channels;
    info.songLength = summary.songLength;
    info.restart = summary.restart;
    info.patterns = summary.patterns;
    info.speed = summary.speed;
    info.bpm = summary.bpm;
    info.linear = summary.linear;
    for (std::int32_t i = 0; i < summary.instruments; ++i) {
        InstrumentInfo instrument;
        instrument.name = dw_module_instrument_name(module.engine, i);
        const std::int32_t samples = dw_module_sample_count(module.engine, i);
        for (std::int32_t j = 0; j < samples; ++j) {
            dw_sample_info s{};
            s.size = sizeof s;
            dw_module_sample_info(module.engine, i, j, &s);
            SampleInfo sample;
            sample.name = s.name;
            sample.frames = s.length;
            sample.loop = s.loop_mode == DW_LOOP_FORWARD     ? SampleInfo::Loop::forward
                          : s.loop_mode == DW_LOOP_PING_PONG ? SampleInfo::Loop::pingPong
                                                             : SampleInfo::Loop::none;
            sample.loopStart = s.loop_start;
            sample.loopLength = s.loop_length;
            sample.bits = s.bits;
            sample.volume = s.volume;
            sample.finetune = s.finetune;
            sample.relativeNote = s.relative_note;
            sample.panning = s.panning;
            instrument.samples.push_back(sample);
        }
        info.instruments.push_back(instrument);
    }
    return info;
}

LoadedModule::~LoadedModule() {
    dw_player_close(measure);
    dw_module_close(engine);
}

std::string describePassEnd(const dw_pass_end& end, std::int32_t songLength) {
    const std::string target = "order " + std::to_string(end.order) + (end.row != 0 ? " row " + std::to_string(end.row) : "");
    if (end.by_effect != 0) {
        return "to order " + std::to_string(end.from_order) + " row " + std::to_string(end.from_row) +
               ", which jumps back to " + target;
    }
    if (end.from_order >= songLength - 1) return "to the end of the order list, which goes on at " + target;
    return "to the end of order " + std::to_string(end.from_order) + ", which goes on at " + target + ", played before";
}

void setSummaryDuration(ModuleSummary* summary, const dw_pass_end& pass, std::int32_t rate,
                        std::int32_t songLength) {
    summary->durationSeconds = static_cast<double>(pass.frames) / rate;
    summary->loopsBack = pass.loops_back != 0;
    if (summary->loopsBack) {
        summary->passEnd = describePassEnd(pass, songLength);
    } else if (pass.ending == DW_PASS_ROW_BOUND) {
        summary->passEnd = "no jump back within the " + std::to_string(DW_MEASURE_ROW_BOUND) + " rows a measure runs";
    } else {
        summary->passEnd.clear();
    }
}

dw_pass_end measurePassesFrom(const LoadedModule& module, std::int32_t order, std::int32_t passes) {
    dw_pass_end end{};
    end.size = sizeof end;
    if (dw_player_pass_end(module.measure, order, passes, &end) != DW_OK) {
        end = dw_pass_end{};
        end.size = sizeof end;
    }
    return end;
}

bool loadModule(const char* path, std::int32_t rate, LoadedModule* module, std::string* reason, bool measure,
                std::int32_t mode) {
    std::vector<std::uint8_t> bytes;
    if (!readModuleFile(path, &bytes, reason)) return false;
    module->bytes = bytes;
    // Room for the loader's longest reason with its particulars.
    char error[1024] = "";
    module->engine = dw_module_open(bytes.data(), bytes.size(), nullptr, error, sizeof error);
    if (module->engine == nullptr) {
        *reason = error;
        return false;
    }
    dw_module_info song{};
    dw_module_get_info(module->engine, &song);
    if (const std::string refusal = noSongReason(bytes, song); !refusal.empty()) {
        *reason = refusal;
        return false;
    }
    module->mode = mode;
    const std::int32_t noteCount = dw_module_note_count(module->engine, mode);
    for (std::int32_t i = 0; i < noteCount; ++i) {
        std::int32_t repaired = 0;
        const char* text = dw_module_note(module->engine, mode, i, &repaired);
        if (text != nullptr) module->notes.push_back(ReportLine{repaired != 0, text});
    }
    if (measure) {
        dw_player_options options;
        dw_player_options_init(&options);
        options.rate = rate;
        options.mode = mode;
        dw_result made = DW_OK;
        module->measure = dw_player_create(module->engine, &options, &made);
        if (module->measure == nullptr) {
            *reason = dw_result_text(made);
            return false;
        }
        module->pass = measurePassesFrom(*module, 0, 1);
    }
    ModuleSummary& summary = module->summary;
    summary.name = dw_module_name(module->engine);
    summary.tracker = dw_module_tracker(module->engine);
    summary.channels = song.channels;
    summary.songLength = song.song_length;
    summary.restart = song.restart;
    summary.patterns = song.patterns;
    summary.instruments = song.instruments;
    summary.speed = song.speed;
    summary.bpm = song.bpm;
    summary.linear = song.linear != 0;
    if (measure) setSummaryDuration(&summary, module->pass, rate, song.song_length);
    return true;
}

void warnCompatibility(const Messages& messages, const std::string& path, const LoadedModule& module) {
    for (const ReportLine& note : module.notes) printWarning(messages, path, note.text);
}

}  // namespace duskwind
