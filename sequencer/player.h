// The player: everything one playing song needs, in one record, so that any number of songs can
// play side by side. It holds the song's 32 channels and the voices they drive, the output's
// constants worked out from the rate, and the render position. The sequencer and the mixer work
// on it; the render core opens, starts and renders it. One thread at a time uses a player.
//
// frame: one stereo pair. block: blockFrames frames (about 20 ms), the unit the render core
// mixes and converts in one piece. tick: samplesPerTick frames between two calls of the tick
// function.
#pragma once

#include <cstdint>

#include "music/song.h"
#include "sequencer/channel.h"
#include "sequencer/voice.h"

namespace duskwind {

struct Player;

// The rules a player's sequencer follows: the intro's own (the default, what the intro and the
// golden renders play) or FT2's, for modules written in that tracker.
enum class PlayMode : std::uint8_t { intro = 0, ft2 = 1 };

// Advances the player's song by one tick.
using TickFunction = void (*)(Player& player);

// The song's position after a block was rendered, at full width; the output's sync table keeps
// the low 8 bits of order and row.
struct BlockPosition {
    std::int32_t order;   // currentOrder
    std::int32_t row;     // currentRow
    std::int32_t timeMs;  // elapsedMs
    std::int64_t frame;   // the song's time at the block's end, in frames (Player::songFrame)
};

// Each channel as it stood at the end of a block: what its voice played, with the song's full
// order and row then. The render core records it after every block.
struct ChannelAtBlock {
    const Sample* sample;        // the voice's sample, null when it plays none
    std::uint8_t note;           // the channel's note index (cell note - 1)
    std::uint8_t instrument;     // the channel's instrument index
    std::int32_t volume;         // the voice's volume, 0..127
    std::int32_t panning;        // the voice's panning, 0..255 (255: all to the left)
    std::int32_t frequency;      // Hz
    std::uint32_t noteStarts;    // Player::noteStarts then
    bool sounding;               // a sample at a target gain above 0
};
struct BlockChannels {
    std::int32_t order;
    std::int32_t row;
    ChannelAtBlock channels[channelTableSize];
};

// Frequencies and steps the voice update has worked out, by the period that gave them: a pure
// function of the period and the rate, so an entry never goes stale. Each player has its own, so
// players on different threads share nothing. Zero-filled, every entry is empty.
struct FrequencyMemoEntry {
    std::int64_t key;            // 2 x linear period offset + 1, or 2 x Amiga period sum
    std::int32_t rate;           // the rate the step is for; 0: empty
    std::int32_t frequency;
    std::int32_t step;
    std::uint32_t stepFraction;
};
constexpr int frequencyMemoSize = 64;

struct Player {
    Song* song;                  // not owned; null until playback starts
    TickFunction tickFunction;   // null: tickSong; tests install others
    // Only what moves the song's position runs: each row's jumps, breaks, speed and tempo, and no
    // channel or voice work. The song's duration is measured so.
    bool dryRun;
    PlayMode mode = PlayMode::intro;  // chosen when the player is made; never changes after
    Channel channels[channelTableSize];
    Voice voices[voiceTableSize];  // voices 0..mixedVoiceCount-1 are mixed

    // Constants of the output rate, set by openPlayer.
    std::int32_t mixRate;        // frames per second
    float invMixRate;            // 1 / mixRate
    std::int32_t rampLength;     // frames per gain ramp: mixRate * 128 / 44100
    float invRampLength;         // 1 / rampLength, or 0 when a ramp has no frame
    std::int32_t blockFrames;    // 20 ms of frames, rounded up to a multiple of 4

    // Render position.
    float* mixBlock;             // one block of float stereo frames, 16-byte aligned
    std::int16_t* pendingBlock;  // the last block rendered, converted to 16 bits
    std::int32_t pendingOffset;  // frames of pendingBlock already handed out
    bool pendingConverted;       // pendingBlock holds mixBlock's block in 16 bits (float output skips it)
    std::int64_t framesRendered; // frames handed out since playback started
    // The song's time at the next block to render, in frames: 0 at the start, and after a seek
    // where the order first plays. Unlike elapsedMs it is exact: whole frames, never truncated.
    std::int64_t songFrame;
    BlockPosition blockPosition; // after the last block rendered
    void* allocation;            // holds mixBlock and pendingBlock

    FrequencyMemoEntry frequencyMemo[frequencyMemoSize] = {};

    // What the embedder turns down, per pattern channel, applied where the voice's gains are
    // set: a bit per muted channel, and each channel's attenuation in 1/65536 (0: full gain).
    // Zero-filled, every channel plays as the song has it.
    std::uint32_t mutedChannels;
    std::uint32_t channelAttenuation[channelTableSize];

    // Notes started on each pattern channel since the player was made (wrapping), counted by the
    // voice update; what the channels played as the last block was computed, for the embedder.
    std::uint32_t noteStarts[channelTableSize];
    BlockChannels blockChannels;

    // Under FT2's rules: the row a break or a pattern loop left behind, which the next pattern's
    // end still starts from. Reset when the song's first row is read.
    std::int32_t ft2BreakRow = 0;
};

}  // namespace duskwind
