// The public C API (include/duskwind/duskwind.h) over the render core: a dw_module is one loaded
// module, shared read-only by its players; a dw_player is one player of it with its own playback
// state. Players share nothing else.
#include "duskwind/duskwind.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/api_guard.h"
#include "core/compatibility.h"
#include "core/duration.h"
#include "core/render.h"
#include "core/song_index.h"
#include "music/xm_loader.h"
#include "sequencer/tick_steps.h"
#include "sequencer/voice_update.h"

using namespace duskwind;

// The public handles live outside the engine's namespace, where the header declares them.
// One loaded module, shared by its players: the loaded song (the only record that owns the
// patterns, instruments and samples), what the loader reported and the compatibility report of
// each playing mode (indexed by DW_MODE_*). Nothing in it changes after dw_module_open; only the
// count of references moves.
struct dw_module {
    std::atomic<std::int32_t> references;
    Song* song;
    LoadReport report;
    std::vector<CompatibilityNote> notes[2];
};

// One player: a Song record of its own (the module's header fields and pointers to its shared
// tables, with this player's playback state), so that the sequencer's song->... works as for a
// song of its own, and the player's channels, voices and render position.
struct dw_player {
    dw_module* module;  // one reference held
    Song song;
    Player player;
    std::int32_t repeatCount;
    std::int64_t endFrame;  // the song's time at which playback ends; -1: it plays on for ever
    // The song's index at the player's rate and mode, built on the first question that needs it
    // (duration, passes, the repeat count's end, a seek) and extended as later ones need.
    mutable std::unique_ptr<SongIndex> index;
    // The index of the passes from another start order (dw_player_pass_end), for the last such
    // order asked: a tool asks one order's passes a few times over.
    mutable std::unique_ptr<SongIndex> fromIndex;
    mutable std::int32_t fromOrder = -1;
};

namespace duskwind {
namespace {

constexpr std::int32_t lowestApiRate = 1000;
constexpr std::int32_t highestApiRate = 384000;
constexpr std::int32_t defaultRate = 44100;
// The options record's first version ends after mode.
constexpr std::size_t firstOptionsSize = offsetof(dw_player_options, mode) + sizeof(std::int32_t);
// The first versions of the records the caller sizes end after their last field (name, by_effect).
constexpr std::size_t firstSampleInfoSize = offsetof(dw_sample_info, name) + sizeof(dw_sample_info::name);
constexpr std::size_t firstPassEndSize = offsetof(dw_pass_end, by_effect) + sizeof(std::int32_t);
static_assert(DW_MEASURE_ROW_BOUND == durationRowBudget);
static_assert(sizeof(dw_sample_info::name) == itemNameLength + 1);

void setError(char* error, std::size_t size, const char* text) {
    if (error == nullptr || size == 0) return;
    // Passing the text as an argument keeps a percent sign in it from being read as a format.
    std::snprintf(error, size, "%s", text);
}

void setResult(dw_result* result, dw_result value) {
    if (result != nullptr) *result = value;
}

dw_result resultOf(LoadFailure failure) {
    switch (failure) {
    case LoadFailure::none: return DW_OK;
    case LoadFailure::cannotOpen: return DW_ERROR_BAD_ARGUMENT;
    case LoadFailure::notXm: return DW_ERROR_NOT_XM;
    case LoadFailure::tooManySamples:
    case LoadFailure::outsideLimits: return DW_ERROR_UNSUPPORTED;
    case LoadFailure::outOfMemory: return DW_ERROR_OUT_OF_MEMORY;
    }
    return DW_ERROR_INTERNAL;
}

void releaseModule(dw_module* module) {
    if (module == nullptr) return;
    if (module->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        freeSong(module->song);
        delete module;
    }
}

const char* rateRefusal(std::int32_t rate, char* text, std::size_t size) {
    std::snprintf(text, size, "the rate %ld Hz is outside 1000..384000 Hz", static_cast<long>(rate));
    return text;
}

// The passes a repeat count asks for, counted as dw_player_passes_duration counts them.
std::int32_t passesOf(std::int32_t repeatCount) {
    return repeatCount >= mostPasses - 1 ? mostPasses : repeatCount + 1;
}

SongIndex& indexOf(const dw_player* p) {
    if (p->index == nullptr) {
        const Song& song = *p->module->song;
        p->index = std::make_unique<SongIndex>(song, p->player.mixRate, p->player.mode, 0, song.defaultSpeed,
                                               song.defaultBpm, durationHorizonSeconds * p->player.mixRate);
    }
    return *p->index;
}

// Runs a question of the player's index. The index is taken up step by step and a step that
// throws (memory ran out) may leave it half done: it is dropped then, and the next question
// builds it again.
template <typename Question>
auto askIndex(const dw_player* p, Question question) {
    try {
        return question(indexOf(p));
    } catch (...) {
        p->index.reset();
        throw;
    }
}

void startAt(dw_player* p, const SeekPoint& point) {
    startPlaybackAt(p->player, point.order, point.row, point.speed, point.bpm, point.frame);
}

// The passes from row 0 of startOrder (not 0), with the speed and tempo where the song first plays
// it, from the player's second index, made again when another order is asked.
SongDuration passesFrom(const dw_player* p, std::int32_t startOrder, std::int32_t passes) {
    if (p->fromIndex == nullptr || p->fromOrder != startOrder) {
        const OrderStart start = askIndex(p, [&](SongIndex& index) { return index.orderStart(startOrder); });
        p->fromIndex.reset();
        p->fromOrder = -1;
        p->fromIndex = std::make_unique<SongIndex>(*p->module->song, p->player.mixRate, p->player.mode, startOrder,
                                                   start.speed, start.bpm, durationHorizonSeconds * p->player.mixRate);
        p->fromOrder = startOrder;
    }
    try {
        return p->fromIndex->passes(passes);
    } catch (...) {
        // A half-taken step: the index goes, as the main one does in askIndex.
        p->fromIndex.reset();
        p->fromOrder = -1;
        throw;
    }
}

std::int32_t passEnding(const SongDuration& duration) {
    if (duration.loopsBack) return DW_PASS_JUMPS_BACK;
    if (duration.endlessLoop) return DW_PASS_ENDLESS_LOOP;
    return duration.rowBudgetSpent ? DW_PASS_ROW_BOUND : DW_PASS_NO_JUMP;
}

std::int32_t loopModeOf(const Sample& sample) {
    if (sample.loopMode == loopForward) return DW_LOOP_FORWARD;
    return sample.loopMode == loopPingPong ? DW_LOOP_PING_PONG : DW_LOOP_NONE;
}

// The notes for a DW_MODE_* value, or null for an unknown one.
const std::vector<CompatibilityNote>* notesOf(const dw_module* module, std::int32_t mode) {
    if (module == nullptr || (mode != DW_MODE_DEFAULT && mode != DW_MODE_FT2)) return nullptr;
    return &module->notes[mode];
}

const char* noteText(const std::vector<CompatibilityNote>* notes, std::int32_t index, std::int32_t* repaired) {
    if (notes == nullptr || index < 0 || static_cast<std::size_t>(index) >= notes->size()) return nullptr;
    const CompatibilityNote& note = (*notes)[static_cast<std::size_t>(index)];
    if (repaired != nullptr) *repaired = note.kind == NoteKind::repaired ? 1 : 0;
    return note.text.c_str();
}

std::int32_t modeOf(const dw_player* p) { return p->player.mode == PlayMode::ft2 ? DW_MODE_FT2 : DW_MODE_DEFAULT; }

void setRepeatCount(dw_player* p, std::int32_t repeatCount) {
    const std::int64_t end =
        repeatCount < 0 ? -1 : askIndex(p, [&](SongIndex& index) { return index.passes(passesOf(repeatCount)).frames; });
    p->repeatCount = repeatCount;
    p->endFrame = end;
}

// How many of count frames come before the end of the song.
std::size_t framesBeforeEnd(const dw_player* p, std::size_t count) {
    if (p->endFrame < 0) return count;
    const std::int64_t left = p->endFrame - songTimeOf(p->player);
    return left <= 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(count)));
}

// What the header declares, as the sequencer plays it: a song length outside 0..256 plays as the
// nearest end (a negative one as an empty song), a restart outside the song as order 0, a speed
// below 1 as one tick per row and a tempo below 1 as 125 BPM.
void fillInfo(const Song& song, dw_module_info* info) {
    static_assert(sizeof info->name == sizeof song.name);
    std::memcpy(info->name, song.name, sizeof info->name);
    info->channels = song.channelCount;
    info->song_length = std::clamp<std::int32_t>(song.songLength, 0, orderTableSize);
    info->restart = song.restartPosition >= 0 && song.restartPosition < info->song_length ? song.restartPosition : 0;
    info->patterns = song.patternCount;
    info->instruments = song.instrumentCount;
    info->speed = std::max<std::int32_t>(song.defaultSpeed, 1);
    info->bpm = song.defaultBpm < 1 ? 125 : song.defaultBpm;
    info->linear = (song.flags & linearFrequencyTable) != 0 ? 1 : 0;
}

}  // namespace
}  // namespace duskwind

extern "C" {

const char* dw_result_text(dw_result result) {
    return guarded<const char*>("unknown result", [&]() -> const char* {
        switch (result) {
        case DW_OK: return "ok";
        case DW_ERROR_BAD_ARGUMENT: return "bad argument";
        case DW_ERROR_NOT_XM: return "not an XM module";
        case DW_ERROR_UNSUPPORTED: return "an XM module the engine does not play";
        case DW_ERROR_BAD_RATE: return "rate outside 1000..384000 Hz";
        case DW_ERROR_OUT_OF_MEMORY: return "out of memory";
        case DW_ERROR_INTERNAL: return "internal error";
        case DW_RESULT_INT32: break;
        }
        return "unknown result";
    });
}

dw_module* dw_module_open(const void* module, size_t size, dw_result* result, char* error, size_t error_size) {
    // What is thrown can only be memory running out; every other way out reports its own reason.
    setResult(result, DW_ERROR_OUT_OF_MEMORY);
    setError(error, error_size, loadFailureText(LoadFailure::outOfMemory));
    return guarded<dw_module*>(nullptr, [&]() -> dw_module* {
        if (module == nullptr && size > 0) {
            setResult(result, DW_ERROR_BAD_ARGUMENT);
            setError(error, error_size, "no module bytes were given");
            return nullptr;
        }
        LoadFailure failure = LoadFailure::none;
        LoadReport report{};
        const auto* bytes = static_cast<const std::uint8_t*>(module);
        Song* song = loadSongFromMemory(bytes, size, nullptr, &failure, &report);
        if (song == nullptr) {
            // Out of memory while the reason is put into words, the call says out of memory.
            setError(error, error_size, loadRefusal(failure, report).c_str());
            setResult(result, resultOf(failure));
            return nullptr;
        }
        auto* m = new (std::nothrow) dw_module{};
        if (m != nullptr) {
            try {
                m->notes[DW_MODE_DEFAULT] = compatibilityReport(*song, report, PlayMode::intro);
                m->notes[DW_MODE_FT2] = compatibilityReport(*song, report, PlayMode::ft2);
            } catch (...) {
                delete m;
                m = nullptr;
            }
        }
        if (m == nullptr) {
            freeSong(song);
            setResult(result, DW_ERROR_OUT_OF_MEMORY);
            setError(error, error_size, loadFailureText(LoadFailure::outOfMemory));
            return nullptr;
        }
        m->references.store(1, std::memory_order_relaxed);
        m->song = song;
        m->report = report;
        setResult(result, DW_OK);
        setError(error, error_size, "");
        return m;
    });
}

void dw_module_close(dw_module* module) {
    guarded([&] {
        releaseModule(module);
    });
}

const dw_module* dw_player_module(const dw_player* p) {
    return guarded<const dw_module*>(nullptr, [&]() -> const dw_module* {
        return p != nullptr ? p->module : nullptr;
    });
}

void dw_player_options_init(dw_player_options* options) {
    guarded([&] {
        if (options == nullptr) return;
        *options = dw_player_options{};
        options->size = sizeof(dw_player_options);
        options->rate = defaultRate;
        options->repeat_count = DW_REPEAT_FOREVER;
        options->mode = DW_MODE_DEFAULT;
    });
}

dw_player* dw_player_create(dw_module* module, const dw_player_options* options, dw_result* result) {
    setResult(result, DW_ERROR_OUT_OF_MEMORY);
    return guarded<dw_player*>(nullptr, [&]() -> dw_player* {
        dw_player_options chosen;
        dw_player_options_init(&chosen);
        if (options != nullptr) {
            if (options->size < firstOptionsSize) {
                setResult(result, DW_ERROR_BAD_ARGUMENT);
                return nullptr;
            }
            // Only the fields the caller's record holds; a later version's fields keep their defaults.
            std::memcpy(&chosen, options, std::min(options->size, sizeof chosen));
            chosen.size = sizeof chosen;
        }
        if (module == nullptr || chosen.repeat_count < DW_REPEAT_FOREVER ||
            (chosen.mode != DW_MODE_DEFAULT && chosen.mode != DW_MODE_FT2)) {
            setResult(result, DW_ERROR_BAD_ARGUMENT);
            return nullptr;
        }
        if (chosen.rate < lowestApiRate || chosen.rate > highestApiRate) {
            setResult(result, DW_ERROR_BAD_RATE);
            return nullptr;
        }
        auto* p = new (std::nothrow) dw_player{};
        if (p == nullptr || !openPlayer(p->player, chosen.rate)) {
            delete p;
            setResult(result, DW_ERROR_OUT_OF_MEMORY);
            return nullptr;
        }
        module->references.fetch_add(1, std::memory_order_relaxed);
        p->module = module;
        // The player's own record: the module's header fields and tables, its own playback fields.
        p->song = *module->song;
        p->player.mode = chosen.mode == DW_MODE_FT2 ? PlayMode::ft2 : PlayMode::intro;
        startPlayback(p->player, &p->song);
        try {
            setRepeatCount(p, chosen.repeat_count);
        } catch (...) {
            dw_player_close(p);
            setResult(result, DW_ERROR_OUT_OF_MEMORY);
            return nullptr;
        }
        setResult(result, DW_OK);
        return p;
    });
}

dw_player* dw_player_open(const void* module, size_t size, int32_t rate, char* error, size_t error_size) {
    setError(error, error_size, loadFailureText(LoadFailure::outOfMemory));
    return guarded<dw_player*>(nullptr, [&]() -> dw_player* {
        if (module == nullptr && size > 0) {
            setError(error, error_size, "no module bytes were given");
            return nullptr;
        }
        char text[96];
        if (rate < lowestApiRate || rate > highestApiRate) {
            setError(error, error_size, rateRefusal(rate, text, sizeof text));
            return nullptr;
        }
        dw_module* loaded = dw_module_open(module, size, nullptr, error, error_size);
        if (loaded == nullptr) return nullptr;
        dw_player_options options;
        dw_player_options_init(&options);
        options.rate = rate;
        dw_player* p = dw_player_create(loaded, &options, nullptr);
        dw_module_close(loaded);  // the player holds the module now, or nothing does
        if (p == nullptr) {
            setError(error, error_size, loadFailureText(LoadFailure::outOfMemory));
            return nullptr;
        }
        return p;
    });
}

size_t dw_player_render(dw_player* p, int16_t* frames, size_t frame_count) {
    return guarded<size_t>(size_t{0}, [&]() -> size_t {
        if (p == nullptr || frames == nullptr) return 0;
        return renderFrames(p->player, frames, framesBeforeEnd(p, frame_count));
    });
}

size_t dw_player_render_float(dw_player* p, float* frames, size_t frame_count) {
    return guarded<size_t>(size_t{0}, [&]() -> size_t {
        if (p == nullptr || frames == nullptr) return 0;
        return renderFloatFrames(p->player, frames, framesBeforeEnd(p, frame_count));
    });
}

void dw_player_position(const dw_player* p, int32_t* order, int32_t* row, int64_t* frames_rendered) {
    guarded([&] {
        const bool rendered = p != nullptr && p->player.framesRendered > 0;
        if (order != nullptr) *order = rendered ? p->player.blockPosition.order : 0;
        if (row != nullptr) *row = rendered ? p->player.blockPosition.row : 0;
        if (frames_rendered != nullptr) *frames_rendered = p != nullptr ? p->player.framesRendered : 0;
    });
}

dw_result dw_player_channel_state(const dw_player* p, int32_t channel, dw_channel_state* state) {
    return guarded<dw_result>(DW_ERROR_INTERNAL, [&]() -> dw_result {
        if (p == nullptr || state == nullptr || channel < 0 || channel >= channelTableSize) return DW_ERROR_BAD_ARGUMENT;
        *state = dw_channel_state{};
        state->instrument = -1;
        state->sample = -1;
        if (p->player.framesRendered == 0) return DW_OK;
        const BlockChannels& block = p->player.blockChannels;
        const ChannelAtBlock& at = block.channels[channel];
        state->order = block.order;
        state->row = block.row;
        const bool started = at.noteStarts != 0 || p->player.noteStarts[channel] != 0;
        state->note = started ? at.note + 1 : 0;
        state->instrument = started ? at.instrument : -1;
        if (at.sample != nullptr && at.instrument < p->song.instrumentCount) {
            const Instrument& instrument = p->song.instruments[at.instrument];
            for (int k = 0; k < instrument.sampleCount && k < instrumentSampleSlots; ++k)
                if (instrument.samples[k] == at.sample) state->sample = k;
        }
        state->volume = std::min(static_cast<float>(at.volume) / 127.0f, 1.0f);
        state->panning = 255 - std::clamp(at.panning, 0, 255);
        state->frequency = at.frequency;
        state->note_count = at.noteStarts;
        state->sounding = at.sounding && at.volume > 0 ? 1 : 0;
        return DW_OK;
    });
}

int64_t dw_player_duration(const dw_player* p, int32_t* loops_back) { return dw_player_passes_duration(p, 1, loops_back); }

int64_t dw_player_passes_duration(const dw_player* p, int32_t passes, int32_t* loops_back) {
    // Out of memory the answer is 0 frames, not looping back, and the next call asks again.
    if (loops_back != nullptr) *loops_back = 0;
    if (p == nullptr) return 0;
    return guarded<int64_t>(0, [&]() -> int64_t {
        const SongDuration duration = askIndex(p, [&](SongIndex& index) { return index.passes(passes); });
        if (loops_back != nullptr) *loops_back = duration.loopsBack ? 1 : 0;
        return duration.frames;
    });
}

dw_result dw_player_pass_end(const dw_player* p, int32_t start_order, int32_t passes, dw_pass_end* end) {
    if (p == nullptr || end == nullptr || end->size < firstPassEndSize || passes < 1 || passes > mostPasses ||
        start_order < 0 || start_order >= std::max<std::int32_t>(p->song.songLength, 1))
        return DW_ERROR_BAD_ARGUMENT;
    return guarded<dw_result>(DW_ERROR_OUT_OF_MEMORY, [&]() -> dw_result {
        const SongDuration duration = start_order == 0
                                          ? askIndex(p, [&](SongIndex& index) { return index.passes(passes); })
                                          : passesFrom(p, start_order, passes);
        dw_pass_end filled{};
        filled.size = end->size;
        filled.frames = duration.frames;
        filled.loops_back = duration.loopsBack ? 1 : 0;
        filled.ending = passEnding(duration);
        filled.order = filled.row = filled.from_order = filled.from_row = -1;
        if (duration.loopsBack) {
            filled.order = duration.end.order;
            filled.row = duration.end.row;
            filled.from_order = duration.end.fromOrder;
            filled.from_row = duration.end.fromRow;
            filled.by_effect = duration.end.byEffect ? 1 : 0;
        }
        std::memcpy(end, &filled, std::min(end->size, sizeof filled));
        return DW_OK;
    });
}

int dw_player_seek_order(dw_player* p, int32_t order) { return dw_player_seek(p, order, 0) == DW_OK ? 1 : 0; }

// A seek finds its point in the index before it changes anything, so a failure leaves the player
// as it was.
dw_result dw_player_seek(dw_player* p, int32_t order, int32_t row) {
    if (p == nullptr || order < 0 || order >= std::max<std::int32_t>(p->song.songLength, 1) || row < 0 ||
        (row > 0 && row >= patternRowsAt(&p->song, order)))
        return DW_ERROR_BAD_ARGUMENT;
    return guarded<dw_result>(DW_ERROR_OUT_OF_MEMORY, [&]() -> dw_result {
        startAt(p, askIndex(p, [&](SongIndex& index) { return index.rowPoint(order, row); }));
        return DW_OK;
    });
}

dw_result dw_player_seek_time(dw_player* p, int64_t frame) {
    if (p == nullptr || frame < 0) return DW_ERROR_BAD_ARGUMENT;
    return guarded<dw_result>(DW_ERROR_OUT_OF_MEMORY, [&]() -> dw_result {
        SeekPoint point{};
        if (!askIndex(p, [&](SongIndex& index) { return index.timePoint(frame, &point); })) return DW_ERROR_BAD_ARGUMENT;
        startAt(p, point);
        return DW_OK;
    });
}

int64_t dw_player_song_time(const dw_player* p) {
    return guarded<int64_t>(int64_t{0}, [&]() -> int64_t {
        return p != nullptr ? songTimeOf(p->player) : 0;
    });
}

dw_result dw_player_set_repeat_count(dw_player* p, int32_t repeat_count) {
    return guarded<dw_result>(DW_ERROR_OUT_OF_MEMORY, [&]() -> dw_result {
        if (p == nullptr || repeat_count < DW_REPEAT_FOREVER) return DW_ERROR_BAD_ARGUMENT;
        setRepeatCount(p, repeat_count);
        return DW_OK;
    });
}

int32_t dw_player_repeat_count(const dw_player* p) {
    return guarded<int32_t>(int32_t{0}, [&]() -> int32_t {
        return p != nullptr ? p->repeatCount : 0;
    });
}

dw_result dw_player_set_channel_mute(dw_player* p, int32_t channel, int muted) {
    return guarded<dw_result>(DW_ERROR_INTERNAL, [&]() -> dw_result {
        if (p == nullptr || channel < 0 || channel >= channelTableSize) return DW_ERROR_BAD_ARGUMENT;
        const std::uint32_t bit = std::uint32_t{1} << channel;
        p->player.mutedChannels = muted != 0 ? p->player.mutedChannels | bit : p->player.mutedChannels & ~bit;
        applyChannelGain(p->player.voices[channel], channelGainOf(p->player, channel));
        silenceMutedVoice(p->player.voices[channel], false);
        return DW_OK;
    });
}

int dw_player_channel_muted(const dw_player* p, int32_t channel) {
    return guarded<int>(0, [&]() -> int {
        if (p == nullptr || channel < 0 || channel >= channelTableSize) return 0;
        return (p->player.mutedChannels >> channel) & 1u;
    });
}

dw_result dw_player_set_channel_gain(dw_player* p, int32_t channel, float gain) {
    return guarded<dw_result>(DW_ERROR_INTERNAL, [&]() -> dw_result {
        if (p == nullptr || channel < 0 || channel >= channelTableSize || !(gain >= 0.0f && gain <= 1.0f))
            return DW_ERROR_BAD_ARGUMENT;
        const auto kept = static_cast<std::uint32_t>(std::lround(static_cast<double>(gain) * fullChannelGain));
        p->player.channelAttenuation[channel] = fullChannelGain - kept;
        applyChannelGain(p->player.voices[channel], channelGainOf(p->player, channel));
        silenceMutedVoice(p->player.voices[channel], false);
        return DW_OK;
    });
}

float dw_player_channel_gain(const dw_player* p, int32_t channel) {
    return guarded<float>(0.0f, [&]() -> float {
        if (p == nullptr || channel < 0 || channel >= channelTableSize) return 0.0f;
        return static_cast<float>(fullChannelGain - p->player.channelAttenuation[channel]) / fullChannelGain;
    });
}

int dw_player_ended(const dw_player* p) {
    return guarded<int>(0, [&]() -> int {
        return p != nullptr && p->endFrame >= 0 && songTimeOf(p->player) >= p->endFrame ? 1 : 0;
    });
}

int32_t dw_player_note_count(const dw_player* p) {
    return guarded<int32_t>(int32_t{0}, [&]() -> int32_t {
        return p != nullptr ? dw_module_note_count(p->module, modeOf(p)) : 0;
    });
}

const char* dw_player_note(const dw_player* p, int32_t index, int32_t* repaired) {
    return guarded<const char*>(nullptr, [&]() -> const char* {
        return p != nullptr ? dw_module_note(p->module, modeOf(p), index, repaired) : nullptr;
    });
}

int32_t dw_module_note_count(const dw_module* module, int32_t mode) {
    return guarded<int32_t>(int32_t{0}, [&]() -> int32_t {
        const std::vector<CompatibilityNote>* notes = notesOf(module, mode);
        return notes != nullptr ? static_cast<int32_t>(notes->size()) : 0;
    });
}

const char* dw_module_note(const dw_module* module, int32_t mode, int32_t index, int32_t* repaired) {
    return guarded<const char*>(nullptr, [&]() -> const char* {
        return noteText(notesOf(module, mode), index, repaired);
    });
}

void dw_player_info(const dw_player* p, dw_module_info* info) {
    if (info == nullptr) return;
    *info = dw_module_info{};
    if (p == nullptr) return;
    guarded([&] { fillInfo(p->song, info); });
}

dw_result dw_module_get_info(const dw_module* module, dw_module_info* info) {
    return guarded<dw_result>(DW_ERROR_INTERNAL, [&]() -> dw_result {
        if (module == nullptr || info == nullptr) return DW_ERROR_BAD_ARGUMENT;
        *info = dw_module_info{};
        fillInfo(*module->song, info);
        return DW_OK;
    });
}

int32_t dw_module_order(const dw_module* module, int32_t order) {
    return guarded<int32_t>(int32_t{-1}, [&]() -> int32_t {
        if (module == nullptr || order < 0 || order >= std::clamp<std::int32_t>(module->song->songLength, 0, orderTableSize))
            return -1;
        return module->song->orderTable[order];
    });
}

const char* dw_module_name(const dw_module* module) {
    return guarded<const char*>(nullptr, [&]() -> const char* {
        return module != nullptr ? module->song->name : nullptr;
    });
}

const char* dw_module_tracker(const dw_module* module) {
    return guarded<const char*>(nullptr, [&]() -> const char* {
        return module != nullptr ? module->song->trackerName : nullptr;
    });
}

int32_t dw_module_instrument_count(const dw_module* module) {
    return guarded<int32_t>(int32_t{0}, [&]() -> int32_t {
        return module != nullptr ? module->song->instrumentCount : 0;
    });
}

const char* dw_module_instrument_name(const dw_module* module, int32_t instrument) {
    return guarded<const char*>(nullptr, [&]() -> const char* {
        if (module == nullptr || instrument < 0 || instrument >= module->song->instrumentCount) return nullptr;
        return module->song->instruments[instrument].name;
    });
}

int32_t dw_module_sample_count(const dw_module* module, int32_t instrument) {
    return guarded<int32_t>(int32_t{0}, [&]() -> int32_t {
        if (module == nullptr || instrument < 0 || instrument >= module->song->instrumentCount) return 0;
        return module->song->instruments[instrument].sampleCount;
    });
}

const char* dw_module_sample_name(const dw_module* module, int32_t instrument, int32_t sample) {
    return guarded<const char*>(nullptr, [&]() -> const char* {
        if (dw_module_sample_count(module, instrument) <= sample || sample < 0) return nullptr;
        return module->song->instruments[instrument].samples[sample]->name;
    });
}

dw_result dw_module_sample_info(const dw_module* module, int32_t instrument, int32_t sample, dw_sample_info* info) {
    return guarded<dw_result>(DW_ERROR_INTERNAL, [&]() -> dw_result {
        if (info == nullptr || info->size < firstSampleInfoSize || sample < 0 ||
            sample >= dw_module_sample_count(module, instrument))
            return DW_ERROR_BAD_ARGUMENT;
        const Sample& held = *module->song->instruments[instrument].samples[sample];
        dw_sample_info filled{};
        filled.size = info->size;
        filled.length = held.length;
        filled.loop_mode = loopModeOf(held);
        // The loader keeps a loopless sample's loop as the whole sample; the caller sees none.
        if (filled.loop_mode != DW_LOOP_NONE) {
            filled.loop_start = held.loopStart;
            filled.loop_length = held.loopLength;
        }
        filled.bits = held.storedBits;
        filled.volume = held.volume;
        filled.panning = held.panning;
        filled.finetune = held.finetune;
        filled.relative_note = held.relativeNote;
        std::memcpy(filled.name, held.name, sizeof filled.name);
        std::memcpy(info, &filled, std::min(info->size, sizeof filled));
        return DW_OK;
    });
}

void dw_player_close(dw_player* p) {
    guarded([&] {
        if (p == nullptr) return;
        closePlayer(p->player);
        releaseModule(p->module);
        delete p;
    });
}

const char* dw_version(void) { return DUSKWIND_VERSION_STRING; }

}  // extern "C"
