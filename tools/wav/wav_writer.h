// Writing 16-bit stereo PCM into a standard WAV file that appears at its path only when it is
// complete: the frames go into a temporary file in the same folder, which is renamed into place
// once the header holds the final sizes. Used by the offline renderer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/common/wav_header.h"

struct WavWriter {
    std::FILE* file = nullptr;
    std::string path;      // where the finished file goes
    std::string tempPath;  // where it is written meanwhile
    std::int32_t rate = 0;
    std::uint64_t frames = 0;
    bool failed = false;
};


// Creates the temporary file and writes a provisional header; false when it cannot.
bool wavBegin(WavWriter* writer, const std::string& path, std::int32_t rate);
// Appends interleaved frames, left first; false once a write failed or the file would be too big.
bool wavAppend(WavWriter* writer, const std::int16_t* frames, std::uint32_t count);
// Writes the final sizes and renames the file into place; on any failure the temporary file is
// removed and nothing is left at the path.
bool wavFinish(WavWriter* writer);
// Removes the temporary file without touching the path.
void wavAbandon(WavWriter* writer);
