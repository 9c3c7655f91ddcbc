// Renders the embedded song through the engine's output blocks as the intro's ring receives
// them: the first ring in order, then each block fillBlock renders, handed out frame by frame
// across block edges. The engine keeps its playback in process-wide tables, hence one song at
// a time. Main thread only.
#include "tools/capture/song_audio.h"

#include <algorithm>
#include <cstring>

#include "music/memory_source.h"
#include "music/stream_source.h"
#include "music/xm_loader.h"
#include "output/output_device.h"

struct SongAudio {
    Song* song = nullptr;
    std::int64_t block = 0;       // the block frames are handed out from, counted from the start
    std::int32_t slot = 0;        // where that block lies in the ring
    std::int32_t blockUsed = 0;   // frames of it already handed out
};

namespace {

constexpr std::uint16_t songResource = 3073;
// The engine cannot tell the length of a pass yet: the intro's current song plays 153.6 s
// before it loops to its first verse.
constexpr std::int64_t introSongPassFrames = 6773760;

void nextBlock(SongAudio* audio) {
    ++audio->block;
    audio->blockUsed = 0;
    if (audio->block < blockCount) {
        audio->slot = static_cast<std::int32_t>(audio->block);
    } else {
        audio->slot = fillIndex;
        fillBlock();
    }
}

}  // namespace

SongAudio* openSongAudio(std::string* error) {
    registerStreamSource(resourceOpen, resourceClose, memoryRead, memorySeek, memoryTell);
    Song* song = loadSong(resourceName(songResource), nullptr);
    if (song == nullptr) {
        *error = std::string("the embedded song cannot be loaded: ") + loadFailureText(loadFailure);
        return nullptr;
    }
    if (!openOutput(songRate, 0) || !prepareSong(song)) {
        *error = "the song cannot be rendered (out of memory)";
        closeOutput();
        freeSong(song);
        return nullptr;
    }
    SongAudio* audio = new SongAudio;
    audio->song = song;
    return audio;
}

void renderSongAudio(SongAudio* audio, std::int16_t* frames, std::size_t count) {
    while (count > 0) {
        if (audio->blockUsed == blockFrames) {
            nextBlock(audio);
        }
        const std::size_t take = std::min(count, static_cast<std::size_t>(blockFrames - audio->blockUsed));
        const std::int16_t* from =
            ring + (static_cast<std::size_t>(audio->slot) * blockFrames + static_cast<std::size_t>(audio->blockUsed)) * 2;
        std::memcpy(frames, from, take * 4);
        frames += take * 2;
        count -= take;
        audio->blockUsed += static_cast<std::int32_t>(take);
    }
}

std::int64_t songPassFrames(const SongAudio*) { return introSongPassFrames; }

void closeSongAudio(SongAudio* audio) {
    if (audio == nullptr) {
        return;
    }
    stopSong(audio->song);
    closeOutput();
    freeSong(audio->song);
    delete audio;
}
