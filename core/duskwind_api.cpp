// The public C API (include/duskwind/duskwind.h) over the render core: a dw_player is one loaded
// song with its own player. Nothing here is shared between players.
#include "duskwind/duskwind.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/api_guard.h"
#include "core/compatibility.h"
#include "core/duration.h"
#include "core/render.h"
#include "music/xm_loader.h"

using namespace duskwind;

// The public handle lives outside the engine's namespace, where the header declares it.
struct dw_player {
    Player player;
    Song* song;
    char name[21];
    // One pass is worked out on the first question and kept.
    mutable bool durationKnown;
    mutable SongDuration duration;
    std::vector<CompatibilityNote> notes;
};

namespace duskwind {
namespace {

constexpr std::int32_t lowestApiRate = 1000;
constexpr std::int32_t highestApiRate = 384000;
// The header's name field: 20 bytes after the 17-byte identification.
constexpr std::size_t nameOffset = 17;
constexpr std::size_t nameLength = 20;

void setError(char* error, std::size_t size, const char* text) {
    if (error == nullptr || size == 0) return;
    std::snprintf(error, size, "%s", text);
}

// The stored name, printable: control bytes become '?', and trailing blanks and what follows a
// terminating zero are dropped.
void copyName(const std::uint8_t* module, std::size_t size, char* name) {
    std::size_t length = 0;
    for (std::size_t k = 0; k < nameLength && nameOffset + k < size; ++k) {
        const char c = static_cast<char>(module[nameOffset + k]);
        if (c == '\0') break;
        name[length++] = static_cast<unsigned char>(c) < 32 ? '?' : c;
    }
    while (length > 0 && name[length - 1] == ' ') --length;
    name[length] = '\0';
}

// What the header declares, as the sequencer plays it: a song length outside 0..256 plays as the
// nearest end (a negative one as an empty song), a restart outside the song as order 0, a speed
// below 1 as one tick per row and a tempo below 1 as 125 BPM.
void fillInfo(const dw_player& p, dw_module_info* info) {
    const Song& song = *p.song;
    std::memcpy(info->name, p.name, sizeof info->name);
    info->channels = song.channelCount;
    info->song_length = std::clamp<std::int32_t>(song.songLength, 0, orderTableSize);
    info->restart = song.restartPosition >= 0 && song.restartPosition < info->song_length ? song.restartPosition : 0;
    info->patterns = song.patternCount;
    info->instruments = song.instrumentCount;
    info->speed = std::max<std::int32_t>(song.defaultSpeed, 1);
    info->bpm = song.defaultBpm < 1 ? 125 : song.defaultBpm;
    info->linear = (song.flags & linearFrequencyTable) != 0 ? 1 : 0;
}

struct SongRelease {
    void operator()(Song* song) const { freeSong(song); }
};
using SongOwner = std::unique_ptr<Song, SongRelease>;

struct PlayerRelease {
    void operator()(dw_player* p) const {
        closePlayer(p->player);
        delete p;
    }
};

}  // namespace
}  // namespace duskwind

extern "C" {

dw_player* dw_player_open(const void* module, size_t size, int32_t rate, char* error, size_t error_size) {
    // What is thrown can only be memory running out; every other way out writes its own reason.
    setError(error, error_size, loadFailureText(LoadFailure::outOfMemory));
    return guarded<dw_player*>(nullptr, [&]() -> dw_player* {
        if (module == nullptr && size > 0) {
            setError(error, error_size, "no module bytes were given");
            return nullptr;
        }
        if (rate < lowestApiRate || rate > highestApiRate) {
            char text[96];
            std::snprintf(text, sizeof text, "the rate %ld Hz is outside 1000..384000 Hz", static_cast<long>(rate));
            setError(error, error_size, text);
            return nullptr;
        }
        LoadFailure failure = LoadFailure::none;
        LoadReport report{};
        const auto* bytes = static_cast<const std::uint8_t*>(module);
        SongOwner song(loadSongFromMemory(bytes, size, nullptr, &failure, &report));
        if (!song) {
            setError(error, error_size, loadRefusal(failure, report).c_str());
            return nullptr;
        }
        std::unique_ptr<dw_player, PlayerRelease> p(new dw_player{});
        if (!openPlayer(p->player, rate)) return nullptr;
        p->notes = compatibilityReport(*song, report);
        copyName(bytes, size, p->name);
        p->song = song.release();
        startPlayback(p->player, p->song);
        setError(error, error_size, "");
        return p.release();
    });
}

size_t dw_player_render(dw_player* p, int16_t* frames, size_t frame_count) {
    if (p == nullptr || frames == nullptr) return 0;
    return guarded<size_t>(0, [&] { return renderFrames(p->player, frames, frame_count); });
}

// The calls below only read what the player holds; they are guarded all the same, so that what
// they call may change without an exception ever reaching a C caller.
void dw_player_position(const dw_player* p, int32_t* order, int32_t* row, int64_t* frames_rendered) {
    guarded([&] {
        const bool rendered = p != nullptr && p->player.framesRendered > 0;
        if (order != nullptr) *order = rendered ? p->player.blockPosition.order : 0;
        if (row != nullptr) *row = rendered ? p->player.blockPosition.row : 0;
        if (frames_rendered != nullptr) *frames_rendered = p != nullptr ? p->player.framesRendered : 0;
    });
}

int64_t dw_player_duration(const dw_player* p, int32_t* loops_back) {
    // Out of memory the answer is 0 frames, not looping back, and the next call asks again.
    if (loops_back != nullptr) *loops_back = 0;
    if (p == nullptr) return 0;
    return guarded<int64_t>(0, [&] {
        if (!p->durationKnown) {
            p->duration = measureDuration(*p->song, p->player.mixRate, durationHorizonSeconds * p->player.mixRate);
            p->durationKnown = true;
        }
        if (loops_back != nullptr) *loops_back = p->duration.loopsBack ? 1 : 0;
        return p->duration.frames;
    });
}

int64_t dw_player_passes_duration(const dw_player* p, int32_t passes, int32_t* loops_back) {
    if (loops_back != nullptr) *loops_back = 0;
    if (p == nullptr) return 0;
    return guarded<int64_t>(0, [&] {
        const SongDuration duration =
            measurePasses(*p->song, p->player.mixRate, 0, passes, durationHorizonSeconds * p->player.mixRate);
        if (loops_back != nullptr) *loops_back = duration.loopsBack ? 1 : 0;
        return duration.frames;
    });
}

int dw_player_seek_order(dw_player* p, int32_t order) {
    // seekOrder finds where the order first plays before it changes anything, so a failure
    // leaves the player as it was.
    if (p == nullptr) return 0;
    return guarded(0, [&] { return seekOrder(p->player, order) ? 1 : 0; });
}

int64_t dw_player_song_time(const dw_player* p) {
    if (p == nullptr) return 0;
    return guarded<int64_t>(0, [&] {
        // The last block computed may be handed out only in part.
        const Player& player = p->player;
        return player.songFrame - (player.blockFrames - player.pendingOffset);
    });
}

int32_t dw_player_note_count(const dw_player* p) {
    return guarded<int32_t>(0, [&] { return p != nullptr ? static_cast<int32_t>(p->notes.size()) : 0; });
}

const char* dw_player_note(const dw_player* p, int32_t index, int32_t* repaired) {
    return guarded<const char*>(nullptr, [&]() -> const char* {
        if (p == nullptr || index < 0 || static_cast<std::size_t>(index) >= p->notes.size()) return nullptr;
        const CompatibilityNote& note = p->notes[static_cast<std::size_t>(index)];
        if (repaired != nullptr) *repaired = note.kind == NoteKind::repaired ? 1 : 0;
        return note.text.c_str();
    });
}

void dw_player_info(const dw_player* p, dw_module_info* info) {
    if (info == nullptr) return;
    *info = dw_module_info{};
    if (p == nullptr) return;
    guarded([&] { fillInfo(*p, info); });
}

void dw_player_close(dw_player* p) {
    if (p == nullptr) return;
    guarded([&] {
        closePlayer(p->player);
        freeSong(p->song);
        delete p;
    });
}

const char* dw_version(void) { return DUSKWIND_VERSION_STRING; }

}  // extern "C"
