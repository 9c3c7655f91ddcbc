// Draws the progress line with a carriage return over the last one; the speed is the average
// since the start, which is steady enough for the time left.
#include "tools/capture/capture_progress.h"

#include <cstdio>

namespace duskwind {

namespace {

// Must not exceed the number of # characters in the bar's text in updateProgress, from which the
// filled part is cut.
constexpr int barWidth = 30;
constexpr auto redrawInterval = std::chrono::milliseconds(200);

}  // namespace

void startProgress(CaptureProgress* progress, std::int64_t totalFrames, bool shown) {
    progress->total = totalFrames;
    progress->shown = shown;
    progress->started = std::chrono::steady_clock::now();
    // Dated one interval back so that the first update draws at once.
    progress->lastDrawn = progress->started - redrawInterval;
}

// Keeps counting after endProgress, so a summary made later includes the time spent finishing the
// file.
double progressSeconds(const CaptureProgress& progress) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - progress.started).count();
}

void updateProgress(CaptureProgress* progress, std::int64_t framesDone) {
    if (!progress->shown) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The last frame is drawn however recent the previous drawing was, so the line always reaches
    // its full count.
    if (now - progress->lastDrawn < redrawInterval && framesDone != progress->total) {
        return;
    }
    progress->lastDrawn = now;
    const double seconds = progressSeconds(*progress);
    const double perSecond = seconds > 0.0 ? static_cast<double>(framesDone) / seconds : 0.0;
    // Multiplied before dividing to keep the integer precision: 75 of 150 frames gives 15 of 30
    // marks. The total must be above 0.
    const int filled = static_cast<int>(framesDone * barWidth / progress->total);
    std::fprintf(stderr, "\r[%.*s%*s] %lld/%lld frames  %.1f frames/s  ", filled,
                 "##############################", barWidth - filled, "", static_cast<long long>(framesDone),
                 static_cast<long long>(progress->total), perSecond);
    if (perSecond > 0.0) {
        // Rounded to the nearest second: 50 frames left at 20 per second is 2.5 s, shown as 0:03.
        const long long left = static_cast<long long>(static_cast<double>(progress->total - framesDone) / perSecond + 0.5);
        std::fprintf(stderr, "%lld:%02lld left ", left / 60, left % 60);
    }
    std::fflush(stderr);
}

void endProgress(CaptureProgress* progress) {
    if (progress->shown) {
        // Returns to the first column and erases to the end of the line, whatever its length was.
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
}

}  // namespace duskwind
