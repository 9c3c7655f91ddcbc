// The video file being written: Matroska or MP4 with one video and one audio stream, the
// encoders of the quality asked for (FFV1 + FLAC, or H.264 + AAC), and the packets they give,
// interleaved into the file in time order. Main thread only.
#pragma once

#include <string>

#include "tools/capture/capture_options.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVOutputFormat;
struct AVPacket;
struct AVStream;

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
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVPacket* packet = nullptr;
};

// Finds and opens both encoders, before any file exists; false with the reason (an encoder
// this FFmpeg lacks, settings it refuses).
bool openEncoders(MediaOutput* output, const MediaSettings& settings, std::string* error);
// Opens the file at path (which the caller has reserved), adds the streams and writes the header.
bool beginMediaFile(MediaOutput* output, const std::string& path, std::string* error);
// Encodes one picture or one block of samples and writes the packets that come out; false with
// the reason when encoding or writing failed.
bool encodeVideo(MediaOutput* output, const AVFrame* frame, std::string* error);
bool encodeAudio(MediaOutput* output, const AVFrame* frame, std::string* error);
// Drains both encoders, writes the trailer (for MP4 the index then moves to the front) and
// closes the file; false with the reason.
bool finishMediaFile(MediaOutput* output, std::string* error);
// Frees the encoders and closes a file still open without finishing it; harmless to repeat.
void closeMediaOutput(MediaOutput* output);
