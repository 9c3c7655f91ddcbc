// Feeds the song's 16-bit stereo frames to the audio encoder: gathered into blocks of the size
// the encoder takes, converted to its sample format and stamped with the number of their first
// sample, so sample 0 of the song is at time 0 of the file. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct AVFrame;

namespace duskwind {
struct MediaOutput;

struct AudioFeeder {
    AVFrame* frame = nullptr;
    int blockFrames = 0;     // frames per encoder block
    int filled = 0;          // frames of the current block gathered so far
    std::int64_t sent = 0;   // frames already handed to the encoder
    bool shortLastBlock = false;  // the encoder takes a last block shorter than the others
};

// Prepares blocks for output's audio encoder; false with the reason.
bool createAudioFeeder(AudioFeeder* feeder, const MediaOutput& output, std::string* error);
// Appends count frames (left, right, ...) and encodes every block that is full.
bool feedAudio(AudioFeeder* feeder, MediaOutput* output, const std::int16_t* frames, std::size_t count,
               std::string* error);
// Encodes the last, partly filled block.
bool finishAudio(AudioFeeder* feeder, MediaOutput* output, std::string* error);
// Harmless to repeat.
void destroyAudioFeeder(AudioFeeder* feeder);

}  // namespace duskwind
