// duskwind-capture: renders the intro into a video file, frame for frame and sample for sample
// as the intro computes them. Frame k is the k-th frame the scene draws (50 per second, time is
// the frame number) and the song runs from its start at 44100 Hz, 882 frames of sound per video
// frame, so video frame 0 starts at sample 0.
//   duskwind-capture OUT.mkv|OUT.mp4 [--seconds S] [--scale N] [--depth 16|24] [--no-details]
//                    [--quality lossless|web] [--force]
// Exit codes: 0 written; 1 the capture failed or was refused (nothing left behind); 2 a usage
// error; killed by SIGINT, SIGTERM or SIGHUP, it removes its partial file and dies by the signal.
#include <cstdio>
#include <filesystem>
#include <system_error>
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
#include "tools/capture/scene_adapter.h"
#include "tools/capture/song_audio.h"
#include "tools/capture/video_frames.h"
#include "tools/common/messages.h"
#include "tools/common/output_file.h"
#include "tools/common/tool_version.h"
#include "tools/terminal/terminal.h"

using namespace duskwind;

namespace {

constexpr int exitFailed = 1;
constexpr int exitUsage = 2;
constexpr int introWidth = 640;
constexpr int introHeight = 480;

struct Capture {
    dw_player* song = nullptr;
    OffscreenGl gl;
    bool sceneBegun = false;
    MediaOutput media;
    VideoConverter converter;
    AudioFeeder feeder;
};

void releaseCapture(Capture* capture) {
    destroyAudioFeeder(&capture->feeder);
    destroyVideoConverter(&capture->converter);
    closeMediaOutput(&capture->media);
    if (capture->sceneBegun) {
        endCaptureScene();
        capture->sceneBegun = false;
    }
    destroyOffscreenGl(&capture->gl);
    dw_player_close(capture->song);
    capture->song = nullptr;
}

const char* qualityName(Quality quality) { return quality == Quality::lossless ? "lossless" : "web"; }

std::string describe(const MediaSettings& settings, int depth, std::int64_t frames) {
    char text[160];
    std::snprintf(text, sizeof text, "%lld frames (%.2f s) at %d x %d, %d-bit, %s", static_cast<long long>(frames),
                  static_cast<double>(frames) / videoFramesPerSecond, settings.width, settings.height, depth,
                  settings.quality == Quality::lossless ? "lossless: FFV1 + FLAC in Matroska"
                                                        : "web: H.264 + AAC in MP4");
    return text;
}

std::string summary(const CaptureOptions& options, const MediaSettings& settings, std::int64_t frames,
                    std::int64_t bytes, double seconds) {
    const double videoSeconds = static_cast<double>(frames) / videoFramesPerSecond;
    char text[320];
    std::snprintf(text, sizeof text,
                  "%s: %lld frames (%.2f s) at %d x %d, %d-bit, %s: %.1f MB in %.1f s, %.1f frames/s, %.2f x real time",
                  options.outputPath.c_str(), static_cast<long long>(frames), videoSeconds, settings.width,
                  settings.height, options.depth, qualityName(settings.quality), static_cast<double>(bytes) / 1e6,
                  seconds, seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0,
                  seconds > 0.0 ? videoSeconds / seconds : 0.0);
    return text;
}

// Everything from the song to the committed file; any failure leaves no file behind.
int capture(const Messages& messages, const CaptureOptions& options, const MediaSettings& settings,
            OutputFile* file) {
    Capture capture;
    std::string error;
    const std::string& path = options.outputPath;
    const auto failed = [&](const std::string& subject, const std::string& reason) {
        releaseCapture(&capture);
        abandonOutput(file);
        printError(messages, subject, reason);
        return exitFailed;
    };

    capture.song = openIntroSong(&error);
    if (capture.song == nullptr) {
        return failed("", error);
    }
    const std::int64_t total =
        options.seconds > 0.0
            ? videoFramesFor(options.seconds)
            : (dw_player_duration(capture.song, nullptr) + audioFramesPerVideoFrame - 1) / audioFramesPerVideoFrame;
    if (!openEncoders(&capture.media, settings, &error) ||
        !createOffscreenGl(&capture.gl, settings.width, settings.height, options.depth, &error)) {
        return failed("", error);
    }
    capture.sceneBegun = true;
    if (!beginCaptureScene(settings.width, settings.height, options.details, &error) ||
        !createVideoConverter(&capture.converter, capture.gl, capture.media.video, &error) ||
        !createAudioFeeder(&capture.feeder, capture.media, &error)) {
        return failed("", error);
    }
    if (!beginMediaFile(&capture.media, file, &error)) {
        return failed(path, error);
    }
    printDetail(messages, "capturing " + describe(settings, options.depth, total));

    CaptureProgress progress;
    startProgress(&progress, total, stderrIsTerminal() && messages.verbosity != Verbosity::quiet);
    std::vector<std::int16_t> sound(static_cast<std::size_t>(audioFramesPerVideoFrame) * 2);
    for (std::int64_t k = 0; k < total; ++k) {
        drawCaptureFrame(k);
        finishOffscreenFrame(capture.gl);
        const AVFrame* picture = convertVideoFrame(&capture.converter, capture.gl, k);
        if (picture == nullptr) {
            endProgress(&progress);
            return failed("", "out of memory for the video frames");
        }
        dw_player_render(capture.song, sound.data(), audioFramesPerVideoFrame);
        if (!encodeVideo(&capture.media, picture, &error) ||
            !feedAudio(&capture.feeder, &capture.media, sound.data(), audioFramesPerVideoFrame, &error)) {
            endProgress(&progress);
            return failed(path, error);
        }
        updateProgress(&progress, k + 1);
    }
    endProgress(&progress);
    if (!finishAudio(&capture.feeder, &capture.media, &error) || !finishMediaFile(&capture.media, &error)) {
        return failed(path, error);
    }
    releaseCapture(&capture);
    const std::int64_t bytes = file->length;
    if (!commitOutput(file, &error)) {
        printError(messages, path, error);
        return exitFailed;
    }
    printInfo(messages, summary(options, settings, total, bytes, progressSeconds(progress)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Messages messages;
    messages.tool = "duskwind-capture";
    CaptureOptions options;
    std::string error;
    if (!parseCaptureOptions(argc, argv, &options, &error)) {
        printUsageError(messages, error);
        return exitUsage;
    }
    if (options.common.help) {
        printCaptureUsage(stdout);
        return 0;
    }
    if (options.common.version) {
        printVersion(stdout, messages.tool);
        return 0;
    }
    messages.verbosity = options.common.verbosity;
    const std::string& path = options.outputPath;
    MediaSettings settings;
    std::error_code folderError;
    if (std::filesystem::is_directory(path, folderError) || path.back() == '/') {
        printError(messages, path, "is a directory; give a file name ending in .mkv (lossless) or .mp4 (web)");
        return exitFailed;
    }
    if (!containerForPath(path, &settings.container)) {
        printError(messages, path, "unknown extension; a capture is .mkv (lossless) or .mp4 (web)");
        return exitFailed;
    }
    if (!qualityFor(options, settings.container, &settings.quality, &error)) {
        printUsageError(messages, error);
        return exitUsage;
    }
    settings.width = introWidth * options.scale;
    settings.height = introHeight * options.scale;

    // Decided before anything is drawn: what the path names, and whether it may be written.
    OutputFile file;
    OutputRequest request;
    request.force = options.force;
    request.seekable = true;  // the muxers go back to fill in sizes and indexes
    // An MP4 with its index at the front is written only to a file: a FIFO or device is refused
    // before it is opened (opening a FIFO would wait for a reader).
    request.regularOnly = settings.container == Container::mp4;
    if (!openOutput(path.c_str(), request, &file, &error)) {
        if (request.regularOnly && error.find("not a regular file") != std::string::npos) {
            error += "; an MP4 with its index at the front is written only to one";
        }
        printError(messages, path, error);
        return exitFailed;
    }
    if (settings.container == Container::mp4 && file.partialPath.empty()) {
        abandonOutput(&file);
        printError(messages, path, "is not a regular file; an MP4 with its index at the front is written only to one");
        return exitFailed;
    }
    // The tool's own one-line messages say what failed; the libraries' log lines would only
    // repeat it or report progress.
    av_log_set_level(AV_LOG_QUIET);
    return capture(messages, options, settings, &file);
}
