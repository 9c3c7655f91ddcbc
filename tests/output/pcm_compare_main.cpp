// Compares a capture of the sound output with an offline render of the same module: both 16-bit
// stereo WAV files, each aligned at its first frame that is not silent, frame by frame.
//   pcm_compare CAPTURE.wav RENDER.wav FRAMES
// Exit 0 when the first FRAMES frames of the render after the alignment are all in the capture,
// in order and unchanged, 1 otherwise, 2 on bad input. A sound server that runs short under load
// plays silence instead of waiting; such a run of silent frames in the capture, after which the
// render continues exactly where it stopped, is reported and allowed (up to a second in all).
// Nothing may be lost, changed or repeated.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Pcm {
    std::vector<std::int16_t> samples;  // interleaved left, right
    std::size_t frames() const { return samples.size() / 2; }
};

std::uint32_t little32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t little16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Reads the data chunk of a PCM WAV; a recorder stopped early may leave a data size that runs
// past the file, so the size is cut to what the file holds.
bool readWav(const char* path, Pcm* pcm, std::string* error) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        *error = "cannot open";
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        *error = "not a WAV file";
        return false;
    }
    bool formatSeen = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + at;
        std::size_t size = little32(chunk + 4);
        std::size_t body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (body + 16 > bytes.size()) break;
            const unsigned char* f = bytes.data() + body;
            if (little16(f) != 1 || little16(f + 2) != 2 || little32(f + 4) != 44100 || little16(f + 14) != 16) {
                *error = "not 16-bit stereo PCM at 44100 Hz";
                return false;
            }
            formatSeen = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!formatSeen) break;
            std::size_t available = bytes.size() - body;
            if (size > available) size = available;
            size &= ~static_cast<std::size_t>(3);
            pcm->samples.resize(size / 2);
            for (std::size_t i = 0; i < pcm->samples.size(); ++i)
                pcm->samples[i] = static_cast<std::int16_t>(little16(bytes.data() + body + 2 * i));
            return true;
        }
        at = body + size + (size & 1);
    }
    *error = "no PCM data chunk";
    return false;
}

std::size_t firstSoundingFrame(const Pcm& pcm) {
    for (std::size_t f = 0; f < pcm.frames(); ++f)
        if (pcm.samples[2 * f] != 0 || pcm.samples[2 * f + 1] != 0) return f;
    return pcm.frames();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pcm_compare CAPTURE.wav RENDER.wav FRAMES\n");
        return 2;
    }
    Pcm capture, render;
    std::string error;
    if (!readWav(argv[1], &capture, &error) || !readWav(argv[2], &render, &error)) {
        std::fprintf(stderr, "pcm_compare: %s\n", error.c_str());
        return 2;
    }
    std::size_t wanted = std::strtoul(argv[3], nullptr, 10);
    std::size_t captureStart = firstSoundingFrame(capture);
    std::size_t renderStart = firstSoundingFrame(render);
    std::size_t rendered = render.frames() - renderStart;
    std::printf("capture: %zu frames, sound from frame %zu; render: %zu frames, sound from frame %zu\n",
                capture.frames(), captureStart, render.frames(), renderStart);
    if (rendered < wanted) {
        std::printf("too short: %zu rendered frames of sound, %zu wanted\n", rendered, wanted);
        return 1;
    }
    const std::size_t allowedGapFrames = 44100;
    std::size_t gaps = 0;
    std::size_t gapFrames = 0;
    std::size_t c = captureStart;
    for (std::size_t f = 0; f < wanted; ++f, ++c) {
        const std::int16_t* b = &render.samples[2 * (renderStart + f)];
        if (c < capture.frames() && capture.samples[2 * c] == b[0] && capture.samples[2 * c + 1] == b[1]) continue;
        std::size_t run = 0;
        while (c + run < capture.frames() && capture.samples[2 * (c + run)] == 0 && capture.samples[2 * (c + run) + 1] == 0)
            ++run;
        bool resumes = run > 0 && c + run < capture.frames() && capture.samples[2 * (c + run)] == b[0] &&
                       capture.samples[2 * (c + run) + 1] == b[1];
        if (!resumes || gapFrames + run > allowedGapFrames) {
            if (c >= capture.frames()) {
                std::printf("capture ends at render frame %zu of %zu\n", f, wanted);
            } else {
                std::printf("render frame %zu differs: captured (%d, %d), rendered (%d, %d)\n", f,
                            capture.samples[2 * c], capture.samples[2 * c + 1], b[0], b[1]);
            }
            std::printf("%zu frames compared, %zu matched, %zu silent gaps (%zu frames) before that\n", wanted, f,
                        gaps, gapFrames);
            return 1;
        }
        ++gaps;
        gapFrames += run;
        std::printf("silent gap of %zu frames in the capture before render frame %zu\n", run, f);
        c += run;
    }
    std::printf("%zu frames compared, 0 differ, %zu silent gaps (%zu frames)\n", wanted, gaps, gapFrames);
    return 0;
}
