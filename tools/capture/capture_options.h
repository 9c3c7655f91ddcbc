// The command line of duskwind-capture and the choices it settles before anything is rendered:
// the output file and its container, the length in video frames, the picture's size and colour
// depth, the details and the encoding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/common/arguments.h"

namespace duskwind {

enum class Quality { lossless, web };
enum class Container { matroska, mp4 };

struct CaptureOptions {
    std::string outputPath;
    double seconds = 0.0;  // 0: one pass of the song
    int scale = 1;         // the picture is scale * 640 x scale * 480
    int depth = 24;        // 24: 8 bits per channel; 16: RGB565
    bool details = true;
    bool force = false;    // an existing output may be replaced (only by a complete capture)
    bool qualityGiven = false;
    Quality quality = Quality::lossless;
    CommonOptions common;
};

inline constexpr int videoFramesPerSecond = 50;
inline constexpr int audioFramesPerVideoFrame = 882;  // 44100 / 50
inline constexpr int maxCaptureScale = 8;

void printCaptureUsage(std::FILE* to);

// False with a one-line reason for a usage error (the tool exits 2).
bool parseCaptureOptions(int argc, char** argv, CaptureOptions* options, std::string* error);

// The container the output's extension names (.mkv, .mp4; any case); false for any other.
bool containerForPath(const std::string& path, Container* container);

// The quality asked for, or the container's own (lossless for Matroska, web for MP4); false
// with the reason when the container cannot hold the quality asked for (a usage error).
bool qualityFor(const CaptureOptions& options, Container container, Quality* quality, std::string* error);

// Video frames for a length in seconds: whole frames, rounded up, at least one.
std::int64_t videoFramesFor(double seconds);

}  // namespace duskwind
