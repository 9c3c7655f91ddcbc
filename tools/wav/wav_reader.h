// Reading the frames of a 16-bit stereo PCM WAV file, such as a recorder's capture or the
// offline renderer's file, through libsndfile. Used by the tools and tests that compare the two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace duskwind {

// Reads the data chunk of a PCM WAV of 16-bit stereo frames at the rate into samples
// (interleaved, left first). A recorder stopped early may leave a data size that runs past the
// file, so the size is cut to what the file holds. False, with the reason in error, otherwise.
bool wavRead(const char* path, std::int32_t rate, std::vector<std::int16_t>* samples, std::string* error);

}  // namespace duskwind
