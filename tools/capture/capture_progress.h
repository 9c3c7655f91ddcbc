// The progress line a capture shows on a terminal: a bar, the frames done, the capture's speed
// in frames per second and the time left, redrawn a few times a second on stderr. Main thread.
#pragma once

#include <chrono>
#include <cstdint>

namespace duskwind {

struct CaptureProgress {
    std::int64_t total = 0;
    bool shown = false;  // only on a terminal
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point lastDrawn;
};

void startProgress(CaptureProgress* progress, std::int64_t totalFrames, bool shown);
void updateProgress(CaptureProgress* progress, std::int64_t framesDone);
// Clears the line, so what follows starts on a clean one.
void endProgress(CaptureProgress* progress);
// Seconds since startProgress.
double progressSeconds(const CaptureProgress& progress);

}  // namespace duskwind
