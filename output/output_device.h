// The live output: the wave device held open at a mix rate, the looping ring of 16-bit stereo
// frames cut into blocks of about 20 ms, the sync table, the player that renders the ring block
// by block, and the start/stop handshake with the streaming thread. One per process: the intro
// and xmplay play one song at a time through it.
//
// ring: blockCount blocks that the device plays in an endless loop. sync entry: the order, row
// and time recorded for one block when it was rendered (frame, block and tick: sequencer/player.h).
// heard: the block under the device's play cursor; what it holds is about two seconds older than
// what the streaming thread renders.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "music/song.h"
#include "output/live_player.h"
#include "sequencer/player.h"

namespace duskwind {

struct PlatformThread;

// Written by the thread that renders, read by the main thread's position query. Each field is
// its own atomic so that a query never reads a torn value; relaxed order is enough, because a
// query wants some recent value of one field and nothing else is published through them. So the
// entry is not packed into 6 bytes.
struct SyncEntry {
    std::atomic<std::uint8_t> order;   // low 8 bits of currentOrder after the block
    std::atomic<std::uint8_t> row;     // low 8 bits of currentRow after the block
    std::atomic<std::int32_t> timeMs;  // elapsedMs after the block
    std::atomic<std::int64_t> frame;   // the song's time after the block, in frames (songFrame)
    // The order and row in full, for a tool's player (livePosition); the intro reads the above.
    std::atomic<std::int32_t> fullOrder;
    std::atomic<std::int32_t> fullRow;
};

// The position being heard, from the sync entry of the block being heard and the device's cursor
// inside that block.
struct HeardPosition {
    std::uint8_t order;  // as the entry holds them
    std::uint8_t row;
    std::int64_t frame;  // the song's time at the frame being heard, in frames
    double seconds;      // the same at the output's rate
};

constexpr std::int32_t bufferMs = 1000;

struct LiveOutput {
    Player player;                 // renders the ring; its rate is the device's
    std::int32_t ringFrames;
    std::int32_t blockCount;       // ringFrames / player.blockFrames: 100
    std::int16_t* ring;            // ringFrames interleaved stereo frames; the device loops it
    SyncEntry* syncTable;          // blockCount entries while a song is started
    std::int32_t fillIndex;        // the block fillBlock renders next
    std::atomic<std::int32_t> playIndex;  // the block being heard; released by the streaming thread
    Song* playingSong;             // not owned; null when none
    // A tool's player (startPlayer), rendered through the public calls instead of `player`;
    // not owned; null when none. At most one of it and playingSong is set.
    dw_player* source;
    float* mixScratch;             // one block of float frames, for the gain and swap stage
    // Requests of the main thread that the streaming thread applies between blocks: the muted
    // channels (bit k: channel k), the gain (a factor) and the swapped sides. Single atomics, so
    // the time-critical thread never waits for a lock; it keeps what it applied last.
    std::atomic<std::uint32_t> muteRequest{0};
    std::atomic<float> gainRequest{1.0f};
    std::atomic<bool> swapRequest{false};
    std::uint32_t mutesApplied;    // streaming thread (or main thread while none runs)
    PlatformThread* streamThreadHandle;
    // Frames of the ring heard since it was handed to the device (its count less its latency),
    // as the streaming thread last saw them; 0 while nothing is heard yet.
    std::atomic<std::int64_t> heardFrames;
    std::int64_t ringRendered;     // frames rendered into the ring since it was handed over
    std::int64_t playedBefore;     // frames of the song heard from rings handed over earlier (seeks)
    std::atomic<std::int64_t> playLimit{-1};  // frames of music to play at most; -1: no limit
    std::atomic<std::int64_t> songEnd{-1};    // the song's time after which the ring is silent; -1: none
    std::string failure;           // why the last open, start or seek failed
    // The handshake flags: each written by one thread and read by the other, never locked. They
    // carry no data: stopSong joins the thread before it releases anything.
    std::atomic<std::uint8_t> stopRequest;        // main thread writes; 1 asks the thread to end
    std::atomic<std::uint8_t> fillBusy;           // streaming thread writes; 1 while rendering
    std::atomic<std::uint8_t> threadStopped{1};   // streaming thread writes; 1 once it has ended
};

extern LiveOutput liveOutput;

// Thread: main thread only; renders the whole ring before the device and the thread start. False
// for a null song, an output that is not open, buffers that cannot be had, a device that does not
// take the ring or a streaming thread that cannot be started; nothing plays then, no song is left
// started, and outputError says why.
bool startSong(Song* song);
// startSong up to the hand-over to the device: stops a song that plays, starts the song on the
// player from its beginning, takes an earlier ring back from the device, allocates the ring and
// the sync table and renders every block of the ring once. False when the output is not open.
bool prepareSong(Song* song);
// Thread: main thread only; waits for the streaming thread to end before it releases anything.
bool stopSong(Song* song);
// Renders ring block fillIndex and moves fillIndex on. Thread: the main thread while startSong
// pre-renders the ring, then only the streaming thread.
void fillBlock();
int streamThread(void* unused);
// Thread: main thread. Starts the playing song again at row 0 of the order (seekOrder, which
// also sets its speed, tempo and time as where the order first plays) and the ring with it: the
// streaming thread ends, the device gives the ring back, every block is rendered anew from the
// new position and the device plays it from its first frame, so the change is heard at once
// instead of after the two seconds the ring holds. A paused output stays paused. False, with
// nothing changed, when no song plays or the order is outside it; false as well when the ring
// cannot be handed over again (see startSong), and the song is then stopped.
bool seekSong(std::int32_t order);
// Thread: main thread; reads the entry at playIndex without a lock: the one place that says
// what is being heard. Zeros when no song is started.
HeardPosition heardPosition();
// The order and row of heardPosition.
std::uint8_t getPlayingOrder(const Song* song);
std::uint8_t getPlayingRow(const Song* song);

}  // namespace duskwind
