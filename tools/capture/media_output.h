// The video file being written: Matroska or MP4 with one video and one audio stream, the
// encoders of the quality asked for (FFV1 + FLAC, or H.264 + AAC), and the packets they give,
// interleaved into the file in time order. Main thread only.
#pragma once

#include <string>

#include "tools/capture/capture_options.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVIOContext;
struct AVFrame;
struct AVOutputFormat;
struct AVPacket;
struct AVStream;

namespace duskwind {
struct OutputFile;

struct MediaSettings {
    Container container = Container::matroska;
    Quality quality = Quality::lossless;
    int width = 0;
    int height = 0;
};

struct MediaOutput {
    const AVOutputFormat* format = nullptr;
    AVCodecContext* video = nullptr;  // time base 1/50: a frame's number is its timestamp
    AVCodecContext* audio = nullptr;  // time base 1/44100: a sample's number is its timestamp
    AVFormatContext* file = nullptr;
    AVIOContext* io = nullptr;       // the muxer's writes, going into target
    OutputFile* target = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVPacket* packet = nullptr;
};

// Finds and opens both encoders, before any file exists; false with the reason (an encoder
// this FFmpeg lacks, settings it refuses).
bool openEncoders(MediaOutput* output, const MediaSettings& settings, std::string* error);
// Adds the streams and writes the header into the output the caller has opened; the muxer
// writes and seeks through it. MP4 also reads the file back by its name at the end, to move the
// index to the front, so it needs an output with a partial file.
bool beginMediaFile(MediaOutput* output, OutputFile* target, std::string* error);
// Encodes one picture or one block of samples and writes the packets that come out; false with
// the reason when encoding or writing failed.
bool encodeVideo(MediaOutput* output, const AVFrame* frame, std::string* error);
bool encodeAudio(MediaOutput* output, const AVFrame* frame, std::string* error);
// Drains both encoders and writes the trailer (for MP4 the index then moves to the front);
// false with the reason. Committing the output is the caller's.
bool finishMediaFile(MediaOutput* output, std::string* error);
// Frees the muxer and the encoders; harmless to repeat.
void closeMediaOutput(MediaOutput* output);

}  // namespace duskwind
