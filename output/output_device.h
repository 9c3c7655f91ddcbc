// The output: the wave device held open at a mix rate, the looping ring of 16-bit stereo frames
// cut into blocks of about 20 ms, the float mix buffer, the sync table, block rendering and the
// start/stop handshake with the streaming thread.
//
// frame: one stereo pair of samples. block: blockFrames frames, the unit fillBlock renders.
// ring: blockCount blocks that the device plays in an endless loop. tick: samplesPerTick frames
// between two calls of the song's tickFunction. sync entry: the order, row and time recorded for
// one block when it was rendered.
#pragma once

#include <atomic>
#include <cstdint>

#include "music/song.h"

struct PlatformThread;

// Written by the thread that renders, read by the main thread's position query. Each field is
// its own atomic so that a query never reads a torn value; relaxed order is enough, because a
// query wants some recent value of one field and nothing else is published through them. So the
// entry is not packed into 6 bytes.
struct SyncEntry {
    std::atomic<std::uint8_t> order;   // low 8 bits of currentOrder after the block
    std::atomic<std::uint8_t> row;     // low 8 bits of currentRow after the block
    std::atomic<std::int32_t> timeMs;  // elapsedMs after the block
};

extern std::int32_t mixRate;
extern float invMixRate;
constexpr std::int32_t bufferMs = 1000;
extern std::int32_t blockFrames;
extern std::int32_t ringFrames;
extern std::int32_t blockCount;
extern std::int16_t* ring;
extern float* mixBuffer;
extern SyncEntry* syncTable;
extern std::int32_t fillIndex;
extern std::atomic<std::int32_t> playIndex;  // released by the streaming thread, acquired by the query
extern Song* playingSong;
extern PlatformThread* streamThreadHandle;

// The handshake flags: each written by one thread and read by the other, never locked. They
// carry no data: stopSong joins the thread before it releases anything.
extern std::atomic<std::uint8_t> stopRequest;    // main thread writes; 1 asks the thread to end
extern std::atomic<std::uint8_t> fillBusy;       // streaming thread writes; 1 while rendering
extern std::atomic<std::uint8_t> threadStopped;  // streaming thread writes; 1 once it has ended

// Thread: main thread only.
bool openOutput(std::int32_t rate, std::int32_t unused);
int closeOutput();
// Thread: main thread only; renders the whole ring before the device and the thread start.
bool startSong(Song* song);
// startSong up to the hand-over to the device: stops a song that plays, resets the song, the
// channels and the voices, takes an earlier ring back from the device, allocates the ring, mix
// buffer and sync table and renders every block of the ring once. Tools that render offline
// call fillBlock after it.
bool prepareSong(Song* song);
// startSong's reset of the song's playback fields, its tempo and the channel table (each channel
// linked to its voice), without allocating or rendering anything.
void resetSongPlayback(Song* song);
// Thread: main thread only; waits for the streaming thread to end before it releases anything.
bool stopSong(Song* song);
// Thread: whichever thread owns the song's playback (see above).
void fillBlock();
int streamThread(void* unused);
// Thread: main thread; reads one entry of the sync table without a lock.
std::uint8_t getPlayingOrder(const Song* song);
std::uint8_t getPlayingRow(const Song* song);
