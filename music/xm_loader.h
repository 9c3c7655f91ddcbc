// Loading an XM module from a block of memory into a Song, and releasing it. Any thread: the
// loader keeps no state between calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "music/song.h"

namespace duskwind {

// Why a load was refused, for the callers that tell a user; the intro never reads it.
enum class LoadFailure {
    none,
    cannotOpen,
    notXm,
    tooManySamples,
    outsideLimits,
    outOfMemory,
};
const char* loadFailureText(LoadFailure failure);

// What the loader found it had to repair or refuse, for the callers that tell a user (the tools'
// compatibility report, the C API); the intro never asks for it. Counts are of the records
// concerned. The song itself holds the values as repaired.
struct LoadReport {
    std::uint64_t fileBytes;            // the bytes given
    std::uint64_t missingBytes;         // what the headers describe beyond the end: a file cut short
    bool headersCut;                    // some header lay past the end too: missingBytes is a least
    std::int32_t declaredChannels;      // as stored (signed 16 bits); the song keeps 0..32
    std::int32_t declaredSongLength;    // as stored (16 bits); the song keeps at most 256
    std::int32_t declaredInstruments;   // as stored (signed 16 bits); a negative count is held as 0
    std::int32_t filePatterns;          // patterns the file stores; the order list may name more
    std::int32_t emptyPatterns;         // stored with 0 rows: held as one empty row
    std::int32_t envelopePointsCut;     // envelopes declaring more than 12 points: cut to 12
    std::int32_t envelopesOff;          // envelopes switched on with fewer than 2 points: switched off
    std::int32_t loopsDropped;          // sample loops starting at or past the sample's end: no loop
    std::int32_t loopsShortened;        // sample loops running past the sample's end: end there
    std::int32_t samplesCut;            // samples cut to the frames a song may hold beyond its data
    std::int32_t instrumentNumbersDropped;  // pattern cells naming an instrument above 128: none
    // The refusals' particulars.
    std::int32_t crowdedInstrument;     // tooManySamples: the instrument, counted from 1
    std::int32_t crowdedSamples;        // and the samples it declares
    std::uint64_t neededCells;          // outsideLimits: the cells the patterns asked for so far
};
// The most pattern cells one song may hold (LoadFailure::outsideLimits beyond).
constexpr std::uint64_t maxSongCells = std::uint64_t{1} << 23;

// Reads the module into a new Song; null when the bytes are refused, with the reason in failure
// (which may be null). The song keeps nothing of the bytes: they may be released afterwards.
// report, when given, is filled in whether the load succeeds or not.
Song* loadSongFromMemory(const std::uint8_t* data, std::size_t size, SampleLoader sampleLoader,
                         LoadFailure* failure, LoadReport* report = nullptr);
// Reads the module into a zero-filled Song; on failure the song holds what was read so far and
// is released with freeSong.
bool readXmFromMemory(Song* song, const std::uint8_t* data, std::size_t size, LoadFailure* failure,
                      LoadReport* report = nullptr);
// Releases the song and everything it owns; false for null. The song must not be playing.
bool freeSong(Song* song);

}  // namespace duskwind
