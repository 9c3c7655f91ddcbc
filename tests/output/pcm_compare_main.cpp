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
#include <string>
#include <vector>

#include "tools/wav/wav_reader.h"

namespace {

struct Pcm {
    std::vector<std::int16_t> samples;  // interleaved left, right
    std::size_t frames() const { return samples.size() / 2; }
};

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
    if (!wavRead(argv[1], 44100, &capture.samples, &error) || !wavRead(argv[2], 44100, &render.samples, &error)) {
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
