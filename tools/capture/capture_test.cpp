// duskwind-capture end to end: the real tool writes real files in a fresh folder, and the test
// decodes them with FFmpeg's libraries. The frames are compared pixel for pixel with the scene
// drawn here through the same offscreen path, the sound sample for sample with the engine's
// render of the song, and every refusal must leave the folder as it was.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "tools/capture/offscreen_gl.h"
#include "tools/capture/scene_adapter.h"
#include "tools/capture/song_audio.h"

using namespace duskwind;

namespace {

namespace fs = std::filesystem;

// The unscaled picture size the tool starts from; tests that use --scale multiply it.
constexpr int width = 640;
constexpr int height = 480;

using Picture = std::vector<std::uint8_t>;  // R, G, B bytes, top row first

// ---- running the tool

struct ToolRun {
    // Stays -1 until the tool has ended. Afterwards it is the exit code, or 128 plus the signal
    // number if a signal killed it.
    int exitCode = -1;
    std::string output;  // stdout
    std::string errors;  // stderr
};

// A running tool with the reading ends of its two pipes. Each one goes to finishCapture once,
// which closes the pipes and reaps the process.
struct Child {
    pid_t pid = -1;
    int outputPipe = -1;
    int errorPipe = -1;
};

// Starts the tool with the arguments; fileSizeLimit > 0 caps the size of any file it writes.
Child startCapture(const std::vector<std::string>& arguments, rlim_t fileSizeLimit = 0) {
    int output[2];
    int errors[2];
    if (pipe(output) != 0 || pipe(errors) != 0) {
        ADD_FAILURE() << "no pipes";
        return {};
    }
    // The argument list is built before fork, so the child only has to redirect its streams, set
    // the limit and call execv.
    std::vector<char*> argv;
    std::string program = DUSKWIND_CAPTURE_PATH;
    argv.push_back(program.data());
    // execv wants writable char pointers, so the arguments are copied. The copies are complete
    // before any pointer is taken, and they outlive the call.
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(output[1], STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        close(output[0]);
        close(errors[0]);
        if (fileSizeLimit > 0) {
            // A write past the limit then fails with EFBIG instead of killing the process.
            signal(SIGXFSZ, SIG_IGN);
            // Both the limit and the ignored signal survive execv, so they apply to the tool and
            // not to the test process itself.
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        // Reached only if execv failed. _exit skips the exit handlers and buffered output
        // inherited from the test process; 127 is the shell's code for a command that could not be
        // run.
        _exit(127);
    }
    // The parent must close its copies of the writing ends: while one is open, read in
    // finishCapture would never report the end of the stream.
    close(output[1]);
    close(errors[1]);
    return {pid, output[0], errors[0]};
}

// Collects both streams until they end, then reaps the tool. They are read side by side because a
// tool blocked on one full pipe, while the test waits on the other, would never finish.
ToolRun finishCapture(Child child) {
    ToolRun run;
    pollfd streams[2] = {{child.outputPipe, POLLIN, 0}, {child.errorPipe, POLLIN, 0}};
    std::string* texts[2] = {&run.output, &run.errors};
    int open = 2;
    while (open > 0) {
        poll(streams, 2, -1);
        for (int i = 0; i < 2; ++i) {
            // No events means nothing to read yet, and calling read then would block. A closed
            // stream has fd -1, which poll skips.
            if (streams[i].fd < 0 || streams[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
            // Zero is the end of the stream; an error is treated the same way, so the loop ends in
            // either case.
            if (got <= 0) {
                close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            } else {
                texts[i]->append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    int status = 0;
    waitpid(child.pid, &status, 0);
    // The shell's convention: an ordinary exit gives its own code, and death by SIGTERM (15) gives
    // 143.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

ToolRun runCapture(const std::vector<std::string>& arguments, rlim_t fileSizeLimit = 0) {
    return finishCapture(startCapture(arguments, fileSizeLimit));
}

// ---- decoding what it wrote

struct Decoded {
    bool opened = false;
    AVCodecID videoCodec = AV_CODEC_ID_NONE;
    AVCodecID audioCodec = AV_CODEC_ID_NONE;
    AVCodecParameters* video = nullptr;  // copies; freed with the record
    AVCodecParameters* audio = nullptr;
    AVRational frameRate{0, 1};
    double seconds = 0.0;               // the container's duration
    std::int64_t videoFrames = 0;
    std::int64_t audioFrames = 0;
    std::map<std::int64_t, Picture> pictures;  // the wanted frames, from 8-bit RGB video only
    std::vector<std::int16_t> samples;         // from 16-bit audio only

    // Copying is ruled out because two records would free the same codec parameters. The functions
    // that fill a record therefore take a pointer to it.
    Decoded() = default;
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    ~Decoded() {
        avcodec_parameters_free(&video);
        avcodec_parameters_free(&audio);
    }
};

// Turns a BGR0 frame (4 bytes per pixel, blue first) into packed RGB, the layout readPicture
// produces, so the two can be compared byte by byte.
void keepPicture(const AVFrame* frame, Picture* picture) {
    picture->resize(static_cast<std::size_t>(frame->width * frame->height * 3));
    for (int y = 0; y < frame->height; ++y) {
        // Rows are found through linesize, which may be larger than width * 4 because of padding.
        const std::uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            std::uint8_t* to = picture->data() + static_cast<std::size_t>((y * frame->width + x) * 3);
            to[0] = row[x * 4 + 2];
            to[1] = row[x * 4 + 1];
            to[2] = row[x * 4];
        }
    }
}

// Empties the decoder of all frames it has ready. Called after each packet, so the decoder has
// room for the next one.
void takeFrames(AVCodecContext* decoder, Decoded* decoded, const std::set<std::int64_t>& wanted, AVFrame* frame) {
    while (avcodec_receive_frame(decoder, frame) == 0) {
        if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) {
            // Before it is incremented, the count is the number of the current frame, starting at
            // 0. A wanted frame in another pixel format is left out of the map, which the tests
            // notice through count(k).
            if (wanted.count(decoded->videoFrames) != 0 && frame->format == AV_PIX_FMT_BGR0) {
                keepPicture(frame, &decoded->pictures[decoded->videoFrames]);
            }
            ++decoded->videoFrames;
        } else {
            decoded->audioFrames += frame->nb_samples;
            if (frame->format == AV_SAMPLE_FMT_S16) {
                const auto* samples = reinterpret_cast<const std::int16_t*>(frame->data[0]);
                // nb_samples counts per channel; two interleaved channels make twice as many
                // values.
                decoded->samples.insert(decoded->samples.end(), samples, samples + frame->nb_samples * 2);
            }
        }
        av_frame_unref(frame);
    }
}

// Decodes the whole file, counting all frames but keeping only the wanted pictures, since one 640
// x 480 picture takes 921600 bytes. If the file cannot be opened, opened stays false and the rest
// keeps its defaults.
void decodeMedia(const std::string& path, const std::set<std::int64_t>& wanted, Decoded* decoded) {
    AVFormatContext* file = nullptr;
    if (avformat_open_input(&file, path.c_str(), nullptr, nullptr) < 0) {
        return;
    }
    avformat_find_stream_info(file, nullptr);
    decoded->opened = true;
    // The container's duration is in units of AV_TIME_BASE, a millionth of a second.
    decoded->seconds = static_cast<double>(file->duration) / AV_TIME_BASE;
    AVCodecContext* decoders[2] = {nullptr, nullptr};  // by stream index
    for (unsigned i = 0; i < file->nb_streams && i < 2; ++i) {
        const AVStream* stream = file->streams[i];
        // Whatever is not video is taken for audio, which suits the tool's files of one video and
        // one audio stream.
        AVCodecParameters** keep = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? &decoded->video : &decoded->audio;
        *keep = avcodec_parameters_alloc();
        avcodec_parameters_copy(*keep, stream->codecpar);
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            decoded->videoCodec = stream->codecpar->codec_id;
            decoded->frameRate = stream->avg_frame_rate;
        } else {
            decoded->audioCodec = stream->codecpar->codec_id;
        }
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        decoders[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i], stream->codecpar);
        // 0 lets FFmpeg choose the number of threads. Decoders with several threads may hand out
        // frames some packets late, which the flush at the end makes up for.
        decoders[i]->thread_count = 0;
        avcodec_open2(decoders[i], codec, nullptr);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(file, packet) == 0) {
        if (packet->stream_index < 2 && decoders[packet->stream_index] != nullptr) {
            avcodec_send_packet(decoders[packet->stream_index], packet);
            takeFrames(decoders[packet->stream_index], decoded, wanted, frame);
        }
        av_packet_unref(packet);
    }
    for (AVCodecContext* decoder : decoders) {
        if (decoder != nullptr) {
            // A null packet tells the decoder that the input has ended, so it gives out the frames
            // it was still holding. Without this the last frames would be missing from the counts.
            avcodec_send_packet(decoder, nullptr);
            takeFrames(decoder, decoded, wanted, frame);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    for (AVCodecContext*& decoder : decoders) {
        avcodec_free_context(&decoder);
    }
    avformat_close_input(&file);
}

// The top-level boxes of an MP4 file, in file order.
std::vector<std::string> mp4Boxes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> boxes;
    unsigned char header[16];
    // A box starts with a 4-byte big-endian size, which includes the header, and a 4-byte type.
    // Bytes 00 00 00 20 mean 32 in all, so 24 more are skipped to reach the next box.
    while (file.read(reinterpret_cast<char*>(header), 8)) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i) size = size << 8 | header[i];
        boxes.emplace_back(reinterpret_cast<char*>(header) + 4, 4);
        std::uint64_t headerBytes = 8;
        // A size of 1 means that the real one follows the type as 8 bytes, which makes the header
        // 16 bytes long.
        if (size == 1 && file.read(reinterpret_cast<char*>(header) + 8, 8)) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | header[i];
            headerBytes = 16;
        }
        if (size < headerBytes) break;  // 0: the box runs to the end
        file.seekg(static_cast<std::streamoff>(size - headerBytes), std::ios::cur);
    }
    return boxes;
}

// ---- the scene drawn here, through the tool's own offscreen path

Picture readPicture(const OffscreenGl& gl) {
    Picture picture(static_cast<std::size_t>(gl.width * gl.height * 3));
    for (int y = 0; y < gl.height; ++y) {
        // The rows are stored bottom first, as OpenGL reads them, so the picture's top row is the
        // last of the 480.
        const std::uint8_t* row = gl.pixels.data() + static_cast<std::size_t>(gl.height - 1 - y) * gl.rowBytes;
        for (int x = 0; x < gl.width; ++x) {
            std::uint8_t* to = picture.data() + static_cast<std::size_t>((y * gl.width + x) * 3);
            if (gl.depth == 16) {
                // A 16-bit screen shows each channel's top bits repeated below: 31 is 255.
                const unsigned value = static_cast<unsigned>(row[x * 2] | row[x * 2 + 1] << 8);
                // Five bits of red, six of green and five of blue, from the top: 0xF800 gives r 31
                // with g and b 0.
                const unsigned r = value >> 11, g = value >> 5 & 63, b = value & 31;
                to[0] = static_cast<std::uint8_t>(r << 3 | r >> 2);
                to[1] = static_cast<std::uint8_t>(g << 2 | g >> 4);
                to[2] = static_cast<std::uint8_t>(b << 3 | b >> 2);
            } else {
                // The 24-bit pixels also take 4 bytes each, but red comes first here, unlike in
                // the decoded BGR0 frames.
                to[0] = row[x * 4];
                to[1] = row[x * 4 + 1];
                to[2] = row[x * 4 + 2];
            }
        }
    }
    return picture;
}

// Draws the scene in this process for comparison with the tool's file. wanted must not be empty,
// since its largest member sets where drawing stops. On failure the test is marked as failed and
// the map comes back empty.
std::map<std::int64_t, Picture> drawFrames(int scale, int depth, bool details, const std::set<std::int64_t>& wanted) {
    std::map<std::int64_t, Picture> pictures;
    OffscreenGl gl;
    std::string error;
    if (!createOffscreenGl(&gl, width * scale, height * scale, depth, &error) ||
        !beginCaptureScene(width * scale, height * scale, details, &error)) {
        ADD_FAILURE() << error;
        destroyOffscreenGl(&gl);
        return pictures;
    }
    // Frames that are not wanted are drawn too: the tool draws each frame from 0 in order, and the
    // same sequence here keeps the comparison fair if drawing one frame affects a later one.
    for (std::int64_t k = 0; k <= *wanted.rbegin(); ++k) {
        drawCaptureFrame(k);
        if (wanted.count(k) != 0) {
            // Must come before readPicture, which takes its pixels from gl's memory; frames that
            // are not kept need no such step.
            finishOffscreenFrame(gl);
            pictures[k] = readPicture(gl);
        }
    }
    endCaptureScene();
    destroyOffscreenGl(&gl);
    return pictures;
}

// Pixels that differ, and the first one, for a readable failure.
std::string pictureDifference(const Picture& actual, const Picture& expected, int pictureWidth) {
    if (actual.size() != expected.size()) {
        return "sizes differ: " + std::to_string(actual.size()) + " vs " + std::to_string(expected.size());
    }
    long differing = 0;
    std::string first;
    for (std::size_t i = 0; i < actual.size(); i += 3) {
        if (actual[i] != expected[i] || actual[i + 1] != expected[i + 1] || actual[i + 2] != expected[i + 2]) {
            if (differing++ == 0) {
                // The bytes come in threes, so i / 3 is the pixel's number: pixel 1285 in a
                // picture 640 wide is at x 5, y 2.
                const std::size_t pixel = i / 3;
                first = " (first at x " + std::to_string(pixel % static_cast<std::size_t>(pictureWidth)) + ", y " +
                        std::to_string(pixel / static_cast<std::size_t>(pictureWidth)) + ")";
            }
        }
    }
    return differing == 0 ? "" : std::to_string(differing) + " pixels differ" + first;
}

// The picture reduced by factor x factor box averages.
Picture reduce(const Picture& picture, int pictureWidth, int pictureHeight, int factor) {
    // Rows and columns left over when the size is not a multiple of factor are dropped; the sizes
    // used here divide evenly.
    const int w = pictureWidth / factor;
    const int h = pictureHeight / factor;
    Picture reduced(static_cast<std::size_t>(w * h * 3));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy) {
                    for (int dx = 0; dx < factor; ++dx) {
                        sum += picture[static_cast<std::size_t>(((y * factor + dy) * pictureWidth + x * factor + dx) * 3 + c)];
                    }
                }
                // Adding half the divisor rounds to the nearest value: with factor 2, a sum of 10
                // gives (10 + 2) / 4 = 3, where plain division would give 2.
                reduced[static_cast<std::size_t>((y * w + x) * 3 + c)] =
                    static_cast<std::uint8_t>((sum + factor * factor / 2) / (factor * factor));
            }
        }
    }
    return reduced;
}

// The average distance per channel byte, on a scale of 0 to 255. Picture a must not be empty, and
// b must be at least as long.
double meanDifference(const Picture& a, const Picture& b) {
    long total = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        total += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    }
    return static_cast<double>(total) / static_cast<double>(a.size());
}

// Reads a binary PPM: the text P6, the width, the height and the maximum, then the RGB bytes. A
// file that is missing, short or of another kind gives an empty picture, which the caller checks
// for.
Picture readReference(const std::string& name) {
    std::ifstream file(std::string(DUSKWIND_SCENE_REFERENCES) + "/" + name + ".ppm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maximum = 0;
    file >> magic >> w >> h >> maximum;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that look like whitespace.
    file.get();
    Picture picture(static_cast<std::size_t>(w * h * 3));
    file.read(reinterpret_cast<char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    return file && magic == "P6" && maximum == 255 ? picture : Picture{};
}

// ---- the fixture: a fresh folder per test

class CaptureTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array, and
        // it holds the folder's real name afterwards.
        char pattern[] = "/tmp/duskwind-capture-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string at(const std::string& name) const { return folder + "/" + name; }

    // The names come in no particular order, so a test expecting more than one has to sort them.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::string folder;
};

TEST_F(CaptureTest, LosslessCaptureHoldsEveryFrameAndSampleAsTheIntroMakesThem) {
    const ToolRun run = runCapture({at("intro.mkv"), "--seconds", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The tool's stderr is a pipe here, and warnings would show up in it as well.
    EXPECT_EQ(run.errors, "");  // no terminal, no progress line
    EXPECT_NE(run.output.find("150 frames"), std::string::npos) << run.output;
    EXPECT_EQ(entries(), std::vector<std::string>{"intro.mkv"});

    // The first, a middle and the last of the 150 frames, so a shift or a lost frame anywhere
    // before the end would show.
    const std::set<std::int64_t> wanted = {0, 75, 149};
    Decoded decoded;
    decodeMedia(at("intro.mkv"), wanted, &decoded);
    ASSERT_TRUE(decoded.opened);
    EXPECT_EQ(decoded.videoCodec, AV_CODEC_ID_FFV1);
    EXPECT_EQ(decoded.video->format, AV_PIX_FMT_BGR0);
    EXPECT_EQ(av_cmp_q(decoded.frameRate, AVRational{50, 1}), 0);
    EXPECT_EQ(decoded.audioCodec, AV_CODEC_ID_FLAC);
    EXPECT_EQ(decoded.audio->sample_rate, 44100);
    EXPECT_EQ(decoded.audio->ch_layout.nb_channels, 2);
    EXPECT_EQ(decoded.videoFrames, 150);
    // 150 video frames with 882 sound frames each; padding at the end would make the count larger.
    EXPECT_EQ(decoded.audioFrames, 132300);

    const std::map<std::int64_t, Picture> drawn = drawFrames(1, 24, true, wanted);
    for (std::int64_t k : wanted) {
        ASSERT_EQ(decoded.pictures.count(k), 1u) << "frame " << k;
        EXPECT_EQ(pictureDifference(decoded.pictures.at(k), drawn.at(k), width), "") << "frame " << k;
    }
    // Frame 0 is the scene's first reference image: the first frame of a new context.
    const Picture reference = readReference("frame_000");
    ASSERT_FALSE(reference.empty());
    // A small tolerance instead of equality, as the reference is a stored image reduced by 4 to
    // 160 x 120 and not drawn in this run.
    EXPECT_LE(meanDifference(reduce(decoded.pictures.at(0), width, height, 4), reference), 0.5);

    // The song from its first sample, rendered by the engine in one go rather than in the
    // tool's 882-frame steps.
    std::string error;
    dw_player* song = openIntroSong(&error);
    ASSERT_NE(song, nullptr) << error;
    std::vector<std::int16_t> expected(132300 * 2);
    EXPECT_EQ(dw_player_render(song, expected.data(), 132300), 132300u);
    dw_player_close(song);
    // Sizes first, so a length error is reported as such; the plain comparison below keeps a
    // mismatch from printing over 260000 numbers.
    ASSERT_EQ(decoded.samples.size(), expected.size());
    EXPECT_TRUE(decoded.samples == expected) << "the decoded sound is not the engine's render";
}

TEST_F(CaptureTest, SixteenBitCaptureHoldsTheRgb565Frames) {
    const ToolRun run = runCapture({at("sixteen.mkv"), "--seconds", "0.2", "--depth", "16"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // 0.2 s is 10 frames, so 9 is the last one.
    const std::set<std::int64_t> wanted = {0, 9};
    Decoded decoded;
    decodeMedia(at("sixteen.mkv"), wanted, &decoded);
    EXPECT_EQ(decoded.videoFrames, 10);
    const std::map<std::int64_t, Picture> drawn = drawFrames(1, 16, true, wanted);
    const std::map<std::int64_t, Picture> full = drawFrames(1, 24, true, wanted);
    for (std::int64_t k : wanted) {
        ASSERT_EQ(decoded.pictures.count(k), 1u) << "frame " << k;
        EXPECT_EQ(pictureDifference(decoded.pictures.at(k), drawn.at(k), width), "") << "frame " << k;
        // Really 16-bit: not the 24-bit frame, and only 32 or 64 levels per channel.
        EXPECT_NE(pictureDifference(decoded.pictures.at(k), full.at(k), width), "") << "frame " << k;
    }
}

TEST_F(CaptureTest, ScaleTwoDrawsTheSceneAtTwiceTheSizeNotAnEnlargedCopy) {
    const ToolRun run = runCapture({at("large.mkv"), "--seconds", "0.1", "--scale", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    Decoded decoded;
    // 0.1 s makes 5 frames, numbered 0 to 4, so this is the last.
    decodeMedia(at("large.mkv"), {4}, &decoded);
    ASSERT_EQ(decoded.pictures.count(4), 1u);
    EXPECT_EQ(decoded.video->width, 1280);
    EXPECT_EQ(decoded.video->height, 960);
    const Picture& large = decoded.pictures.at(4);
    EXPECT_EQ(pictureDifference(large, drawFrames(2, 24, true, {4}).at(4), 1280), "");

    // The same picture with the same projection: halved, it is close to the 640 x 480 frame.
    const Picture small = drawFrames(1, 24, true, {4}).at(4);
    EXPECT_LE(meanDifference(reduce(large, 1280, 960, 2), small), 4.0);
    // Yet it is drawn, not enlarged. Any enlargement of the small frame is smooth within each
    // 2 x 2 block: the block's diagonal difference a - b - c + d is 0 for repeated pixels and
    // small for interpolation (on this frame: 21 blocks over 24 bilinear, 685 bicubic, 2334
    // Lanczos), while edges and lines drawn at twice the size give it in over 6000 blocks.
    long diagonal = 0;
    for (int y = 0; y < 960; y += 2) {
        for (int x = 0; x < 1280; x += 2) {
            const auto green = [&](int dx, int dy) {
                return static_cast<int>(large[static_cast<std::size_t>(((y + dy) * 1280 + x + dx) * 3 + 1)]);
            };
            // Counts blocks whose green diagonal difference exceeds 24. Pixels a 10, b 10, c 10, d
            // 60 give 10 - 10 - 10 + 60 = 50 and count, while an even slope such as 10, 20, 30, 40
            // gives 0.
            diagonal += std::abs(green(0, 0) - green(1, 0) - green(0, 1) + green(1, 1)) > 24 ? 1 : 0;
        }
    }
    // The bound is 3072, one percent of the 307200 blocks. It lies between the highest count
    // measured for an enlargement and the count of a frame drawn at this size.
    EXPECT_GT(diagonal, static_cast<long>(width * height / 100)) << "2 x 2 blocks with detail of their own";
}

TEST_F(CaptureTest, NoDetailsDrawsWhatTheIntroShowsAfterF1AtTheStart) {
    const ToolRun run = runCapture({at("plain.mkv"), "--seconds", "0.1", "--no-details"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    Decoded decoded;
    decodeMedia(at("plain.mkv"), {4}, &decoded);
    ASSERT_EQ(decoded.pictures.count(4), 1u);
    EXPECT_EQ(pictureDifference(decoded.pictures.at(4), drawFrames(1, 24, false, {4}).at(4), width), "");
    // Makes the test mean something: the optional objects must be visible in this frame, or both
    // settings would match the capture.
    EXPECT_NE(pictureDifference(decoded.pictures.at(4), drawFrames(1, 24, true, {4}).at(4), width), "");
}

TEST_F(CaptureTest, WebCaptureIsH264AndAacWithTheIndexAtTheFront) {
    const ToolRun run = runCapture({at("intro.mp4"), "--seconds", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(entries(), std::vector<std::string>{"intro.mp4"});
    Decoded decoded;
    decodeMedia(at("intro.mp4"), {}, &decoded);
    ASSERT_TRUE(decoded.opened);
    EXPECT_EQ(decoded.videoCodec, AV_CODEC_ID_H264);
    // Only the format, tags and counts are checked for this kind of file: H.264 at this quality
    // and AAC lose detail, so the frames and samples cannot be compared for equality.
    EXPECT_EQ(decoded.video->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(decoded.video->color_primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(decoded.video->color_trc, AVCOL_TRC_BT709);
    EXPECT_EQ(decoded.video->color_space, AVCOL_SPC_BT709);
    EXPECT_EQ(decoded.video->color_range, AVCOL_RANGE_MPEG);
    EXPECT_EQ(av_cmp_q(decoded.frameRate, AVRational{50, 1}), 0);
    EXPECT_EQ(decoded.videoFrames, 50);
    EXPECT_EQ(decoded.audioCodec, AV_CODEC_ID_AAC);
    EXPECT_EQ(decoded.audio->sample_rate, 44100);
    // The tolerance of 0.02 s is one video frame.
    EXPECT_NEAR(decoded.seconds, 1.0, 0.02);
    // Playable while it downloads: the index (moov) comes before the media data (mdat).
    const std::vector<std::string> boxes = mp4Boxes(at("intro.mp4"));
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    // Both boxes must be present before their order is compared, since a missing one would stand
    // at the end position and could satisfy the check by accident.
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov - boxes.begin(), mdat - boxes.begin());
}

TEST_F(CaptureTest, BadInputIsRefusedInOneLineAndLeavesNoFile) {
    // Two entries made beforehand for the cases that need them: a plain file used as if it were a
    // folder, and a folder whose name looks like an output file.
    ASSERT_TRUE(std::ofstream(at("plain-file")) << "x");
    ASSERT_TRUE(fs::create_directory(at("folder.mkv")));
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{}, 2, "no output file given"},
        {{at("out.mkv"), "--seconds", "0"}, 2, "--seconds wants a number of seconds above 0 and at most 86400, not 0"},
        {{at("out.mkv"), "--seconds", "-3"}, 2, "--seconds wants a number of seconds above 0"},
        {{at("out.mkv"), "--seconds", "nan"}, 2, "--seconds wants a number of seconds above 0"},
        {{at("out.mkv"), "--seconds", "1e9"}, 2, "at most 86400, not 1e9"},
        {{at("out.mkv"), "--scale", "0"}, 2, "--scale wants a whole number from 1 to 8, not 0"},
        {{at("out.mkv"), "--scale", "100"}, 2, "--scale wants a whole number from 1 to 8, not 100"},
        {{at("out.mkv"), "--scale=1.5"}, 2, "--scale wants a whole number from 1 to 8, not 1.5"},
        {{at("out.mkv"), "--depth", "8"}, 2, "--depth wants 16 or 24, not 8"},
        {{at("out.mkv"), "--quality", "best"}, 2, "--quality wants lossless or web, not best"},
        {{at("out.mkv"), "--frobnicate"}, 2, "unknown option --frobnicate"},
        {{at("out.mkv"), "--seconds"}, 2, "--seconds wants a value"},
        {{at("out.mkv"), at("second.mkv")}, 2, "more than one output given"},
        {{at("out.mp4"), "--quality", "lossless"}, 2, "is written as .mkv"},
        {{at("out.avi")}, 1, "out.avi: unknown extension"},
        {{at("out")}, 1, "unknown extension"},
        {{folder + "/missing/out.mkv", "--seconds", "0.1"}, 1, "cannot be written: No such file or directory"},
        {{at("plain-file") + "/out.mkv", "--seconds", "0.1"}, 1, "cannot be written: Not a directory"},
        {{at("folder.mkv"), "--seconds", "0.1"}, 1, "folder.mkv: is a directory"},
        {{at("folder.mkv"), "--seconds", "0.1", "--force"}, 1, "folder.mkv: is a directory"},
        // A folder says so, not that its name has no extension.
        {{folder + "/"}, 1, "is a directory; give a file name ending in .mkv (lossless) or .mp4 (web)"},
        {{folder}, 1, "is a directory; give a file name ending in .mkv"},
        {{""}, 2, "the output was given as an empty path"},
        {{at("out.mkv"), "--scale", "1", "--scale=2"}, 2, "--scale given more than once: give it once"},
    };
    // The cases share one folder, so a file left behind by one would also fail the ones after it.
    // The arguments are added to each message to tell which case failed.
    for (const Case& c : cases) {
        const ToolRun run = runCapture(c.arguments);
        std::string shown;
        for (const std::string& argument : c.arguments) shown += " " + argument;
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << "\n" << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << shown << "\n" << run.errors;
        // One line naming the reason; a usage error adds the hint to --help.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), c.exitCode == 2 ? 2 : 1)
            << shown << "\n" << run.errors;
        EXPECT_EQ(run.output, "") << shown;
        std::vector<std::string> left = entries();
        std::sort(left.begin(), left.end());
        // Compares the whole listing, so a leftover partial file under any name is caught as well
        // as a finished output.
        EXPECT_EQ(left, (std::vector<std::string>{"folder.mkv", "plain-file"})) << shown;
        EXPECT_TRUE(fs::is_empty(at("folder.mkv"))) << shown;
    }
}

// An MP4 needs a file: a FIFO is refused before it is opened, since opening one waits for a
// reader that may never come.
TEST_F(CaptureTest, AFifoIsRefusedWithoutWaitingForAReader) {
    ASSERT_EQ(mkfifo(at("f.mp4").c_str(), 0600), 0);
    // Started without waiting for the end, because a tool stuck opening the FIFO would hang
    // runCapture and the test with it.
    Child child = startCapture({at("f.mp4"), "--seconds", "0.1"});
    bool ended = false;
    for (int k = 0; k < 200 && !ended; ++k) {
        siginfo_t info{};
        // WNOWAIT leaves the ended process in place for waitpid in finishCapture. With WNOHANG,
        // waitid also returns 0 while the tool is still running, and only si_pid tells the cases
        // apart.
        ended = waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
        if (!ended) usleep(50000);
    }
    // Ends a stuck tool, so that finishCapture sees its pipes close and the test can report the
    // failure.
    if (!ended) kill(child.pid, SIGKILL);
    const ToolRun run = finishCapture(child);
    ASSERT_TRUE(ended) << "still waiting in open() after 10 s";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("f.mp4: is a FIFO, not a regular file; an MP4 with its index at the front is written only"),
              std::string::npos)
        << run.errors;
    // The FIFO must still be there, neither removed nor replaced by a file.
    EXPECT_TRUE(fs::is_fifo(at("f.mp4")));
}

TEST_F(CaptureTest, AnExistingFileIsReplacedOnlyWithForce) {
    ASSERT_TRUE(std::ofstream(at("mine.mkv")) << "keep me");
    ToolRun run = runCapture({at("mine.mkv"), "--seconds", "0.1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("mine.mkv: already exists (--force replaces it)"), std::string::npos) << run.errors;
    std::ifstream kept(at("mine.mkv"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");

    run = runCapture({at("mine.mkv"), "--seconds", "0.1", "--force", "--quiet"});
    // Checked with ASSERT, since decoding the file would tell nothing if the tool had failed.
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(entries(), std::vector<std::string>{"mine.mkv"});
    Decoded decoded;
    decodeMedia(at("mine.mkv"), {}, &decoded);
    EXPECT_EQ(decoded.videoFrames, 5);
}

TEST_F(CaptureTest, AFailedWriteLeavesNoFile) {
    ASSERT_TRUE(std::ofstream(at("mine.mkv")) << "keep me");
    // The limit of 262144 bytes is meant to be hit partway through the 100 frames. --force is
    // needed to get as far as writing, as the path exists.
    const ToolRun run = runCapture({at("mine.mkv"), "--seconds", "2", "--force"}, 256 * 1024);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("mine.mkv: writing failed: File too large"), std::string::npos) << run.errors;
    EXPECT_EQ(entries(), std::vector<std::string>{"mine.mkv"});
    std::ifstream kept(at("mine.mkv"));
    // The old content survives even with --force, because only a complete capture may take its
    // place.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
}

TEST_F(CaptureTest, AStopSignalLeavesNoFile) {
    for (int stopSignal : {SIGINT, SIGTERM}) {
        // 120 s is 6000 frames, long enough for the capture to be still running when the signal is
        // sent.
        Child child = startCapture({at("long.mkv"), "--seconds", "120"});
        // Wait until the capture is writing its partial file.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (entries().empty() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Also ends the test when the wait above ran out with the folder still empty, before
        // entries()[0] is used.
        ASSERT_EQ(entries().size(), 1u);
        const std::string partial = entries()[0];
        // rfind with position 0 can only match at the start, so this checks for a prefix: the
        // partial file is named after the output with something added.
        EXPECT_EQ(partial.rfind("long.mkv.", 0), 0u) << partial;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well into the frames
        kill(child.pid, stopSignal);
        const ToolRun run = finishCapture(child);
        EXPECT_EQ(run.exitCode, 128 + stopSignal) << "dies by the signal: " << run.errors;
        // The message after << is evaluated only when the check fails, so entries()[0] is not
        // reached for an empty folder.
        EXPECT_TRUE(entries().empty()) << entries()[0];
    }
}

TEST_F(CaptureTest, ATerminalShowsProgressWithSpeedAndTimeLeft) {
    int terminal = -1;
    std::string program = DUSKWIND_CAPTURE_PATH;
    std::string path = at("progress.mkv");
    char seconds[] = "--seconds";
    char length[] = "1";
    // forkpty gives the child a terminal as stdin, stdout and stderr, so the tool sees a terminal
    // on stderr and draws the line. Both output streams arrive mixed in the one descriptor.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        char* argv[] = {program.data(), path.data(), seconds, length, nullptr};
        execv(argv[0], argv);
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    ssize_t got = 0;
    // The terminal's reading end reports an error once the tool has gone and closed it.
    while ((got = read(terminal, buffer, sizeof buffer)) > 0) {
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    close(terminal);
    int status = 0;
    // Reaped only after the output has been read to its end: a tool blocked on a full terminal
    // buffer would never exit.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    // Certain to appear however fast the capture runs, as the last frame is drawn regardless of
    // the redraw interval.
    EXPECT_NE(shown.find("50/50 frames"), std::string::npos) << shown;
    EXPECT_NE(shown.find("frames/s"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r\033[K"), std::string::npos) << "the line is cleared at the end: " << shown;
}

}  // namespace
