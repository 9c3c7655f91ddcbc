// duskwind-capture: renders the intro into a video file, frame for frame and sample for sample
// as the intro computes them. Frame k is the k-th frame the scene draws (50 per second, time is
// the frame number) and the song runs from its start at 44100 Hz, 882 frames of sound per video
// frame, so video frame 0 starts at sample 0.
//   duskwind-capture OUT.mkv|OUT.mp4 [--seconds S] [--scale N] [--depth 16|24] [--no-details]
//                    [--quality lossless|web] [--force]
// Exit codes: 0 written; 1 the capture failed (nothing left behind); 2 a usage error; 130
// stopped by SIGINT or SIGTERM (nothing left behind).
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "tools/capture/audio_frames.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_progress.h"
#include "tools/capture/media_output.h"
#include "tools/capture/offscreen_gl.h"
#include "tools/capture/output_file.h"
#include "tools/capture/scene_adapter.h"
#include "tools/capture/song_audio.h"
#include "tools/capture/video_frames.h"
#include "tools/terminal/terminal.h"

namespace {

constexpr int exitFailed = 1;
constexpr int exitUsage = 2;
constexpr int exitStopped = 130;
constexpr int introWidth = 640;
constexpr int introHeight = 480;

struct Capture {
    SongAudio* audio = nullptr;
    OffscreenGl gl;
    bool sceneBegun = false;
    MediaOutput media;
    VideoConverter converter;
    AudioFeeder feeder;
    PendingOutput file;
};

void releaseCapture(Capture* capture) {
    destroyAudioFeeder(&capture->feeder);
    destroyVideoConverter(&capture->converter);
    closeMediaOutput(&capture->media);
    abandonPendingOutput(&capture->file);
    if (capture->sceneBegun) {
        endCaptureScene();
    }
    destroyOffscreenGl(&capture->gl);
    closeSongAudio(capture->audio);
    capture->audio = nullptr;
}

int failWith(const std::string& message, int code = exitFailed) {
    std::fprintf(stderr, "duskwind-capture: %s\n", message.c_str());
    return code;
}

const char* qualityName(Quality quality) { return quality == Quality::lossless ? "lossless" : "web"; }

void printSummary(const CaptureOptions& options, Quality quality, const MediaSettings& settings, std::int64_t frames,
                  double seconds) {
    struct stat status{};
    const double megabytes = stat(options.outputPath.c_str(), &status) == 0 ? static_cast<double>(status.st_size) / 1e6 : 0.0;
    const double videoSeconds = static_cast<double>(frames) / videoFramesPerSecond;
    const double perSecond = seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0;
    std::printf("%s: %lld frames (%.2f s) at %d x %d, %d-bit, %s: %.1f MB in %.1f s, %.1f frames/s, %.2f x real time\n",
                options.outputPath.c_str(), static_cast<long long>(frames), videoSeconds, settings.width,
                settings.height, options.depth, qualityName(quality), megabytes, seconds, perSecond,
                seconds > 0.0 ? videoSeconds / seconds : 0.0);
}

// Everything from the song to the renamed file; any failure leaves no file behind.
int capture(const CaptureOptions& options, const MediaSettings& settings, Quality quality) {
    Capture capture;
    std::string error;
    const std::string& path = options.outputPath;
    const auto failed = [&](const std::string& message) {
        releaseCapture(&capture);
        return failWith(message);
    };

    // The output's folder is tried first, so a path that cannot be written fails at once.
    if (!createPendingOutput(&capture.file, path, options.force, &error)) {
        return failed(path + ": " + error);
    }
    capture.audio = openSongAudio(&error);
    if (capture.audio == nullptr) {
        return failed(error);
    }
    const std::int64_t total =
        options.seconds > 0.0
            ? videoFramesFor(options.seconds)
            : (songPassFrames(capture.audio) + audioFramesPerVideoFrame - 1) / audioFramesPerVideoFrame;

    if (!openEncoders(&capture.media, settings, &error) ||
        !createOffscreenGl(&capture.gl, settings.width, settings.height, options.depth, &error)) {
        return failed(error);
    }
    capture.sceneBegun = true;
    if (!beginCaptureScene(settings.width, settings.height, options.details, &error) ||
        !createVideoConverter(&capture.converter, capture.gl, capture.media.video, &error) ||
        !createAudioFeeder(&capture.feeder, capture.media, &error)) {
        return failed(error);
    }
    if (!beginMediaFile(&capture.media, capture.file.tempPath, &error)) {
        return failed(path + ": " + error);
    }

    CaptureProgress progress;
    startProgress(&progress, total, stderrIsTerminal());
    std::vector<std::int16_t> sound(static_cast<std::size_t>(audioFramesPerVideoFrame) * 2);
    for (std::int64_t k = 0; k < total && !stopSignalled(); ++k) {
        drawCaptureFrame(k);
        finishOffscreenFrame(capture.gl);
        const AVFrame* picture = convertVideoFrame(&capture.converter, capture.gl, k);
        if (picture == nullptr) {
            endProgress(&progress);
            return failed("out of memory for the video frames");
        }
        renderSongAudio(capture.audio, sound.data(), audioFramesPerVideoFrame);
        if (!encodeVideo(&capture.media, picture, &error) ||
            !feedAudio(&capture.feeder, &capture.media, sound.data(), audioFramesPerVideoFrame, &error)) {
            endProgress(&progress);
            return failed(path + ": " + error);
        }
        updateProgress(&progress, k + 1);
    }
    endProgress(&progress);
    if (!stopSignalled() &&
        (!finishAudio(&capture.feeder, &capture.media, &error) || !finishMediaFile(&capture.media, &error))) {
        return failed(path + ": " + error);
    }
    if (stopSignalled()) {
        releaseCapture(&capture);
        return failWith("stopped; " + path + " is not written", exitStopped);
    }
    if (!commitPendingOutput(&capture.file, &error)) {
        return failed(path + ": " + error);
    }
    const double seconds = progressSeconds(progress);
    releaseCapture(&capture);
    printSummary(options, quality, settings, total, seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CaptureOptions options;
    std::string error;
    if (!parseCaptureOptions(argc, argv, &options, &error)) {
        return failWith(error + " (try --help)", exitUsage);
    }
    if (options.help) {
        printCaptureUsage(stdout);
        return 0;
    }
    MediaSettings settings;
    if (!containerForPath(options.outputPath, &settings.container)) {
        return failWith(options.outputPath + ": unknown extension; the output is .mkv (lossless) or .mp4 (web)");
    }
    Quality quality = Quality::lossless;
    if (!qualityFor(options, settings.container, &quality, &error)) {
        return failWith(error, exitUsage);
    }
    if (!checkOutputPath(options.outputPath, options.force, &error)) {
        return failWith(options.outputPath + ": " + error);
    }
    settings.quality = quality;
    settings.width = introWidth * options.scale;
    settings.height = introHeight * options.scale;
    // The tool's own one-line messages say what failed; the libraries' log lines would only
    // repeat it or report progress.
    av_log_set_level(AV_LOG_QUIET);
    catchStopSignals();
    const int result = capture(options, settings, quality);
    endTerminal();
    return result;
}
