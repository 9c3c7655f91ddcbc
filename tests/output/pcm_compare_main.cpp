// Compares a capture of the sound output with offline renders: all 16-bit stereo WAV files at
// 44100 Hz, compared frame by frame.
//   pcm_compare CAPTURE.wav RENDER.wav FRAMES [--then RENDER.wav]... [--gaps SECONDS]
// The capture must hold the first render from its first frame that is not silent; with --then,
// the capture may leave the render it follows at any point for the start (its first frame that
// is not silent) of the next render given, as a player's seek or move to another file does, and
// it must do so in the order given. FRAMES frames of the last render must follow. A sound server
// that runs short under load plays silence instead of waiting, and a paused player plays silence
// too: such a run of silent frames in the capture, after which the render continues exactly where
// it stopped (or the next one starts), is reported and allowed, up to SECONDS in all (1 by
// default). Nothing may be lost, changed or repeated. Exit 0 when it all matches, 1 otherwise, 2
// on bad input. The last lines say where each render began in the capture and the longest gap.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/wav/wav_reader.h"

using namespace duskwind;

namespace {

struct Pcm {
    std::vector<std::int16_t> samples;  // interleaved left, right
    std::size_t frames() const { return samples.size() / 2; }
    bool same(std::size_t frame, const Pcm& other, std::size_t otherFrame) const {
        return frame < frames() && otherFrame < other.frames() && samples[2 * frame] == other.samples[2 * otherFrame] &&
               samples[2 * frame + 1] == other.samples[2 * otherFrame + 1];
    }
    bool silent(std::size_t frame) const { return samples[2 * frame] == 0 && samples[2 * frame + 1] == 0; }
};

std::size_t firstSoundingFrame(const Pcm& pcm) {
    for (std::size_t f = 0; f < pcm.frames(); ++f)
        if (!pcm.silent(f)) return f;
    return pcm.frames();
}

// Frames of the next render that must follow in the capture for a move to it to count.
constexpr std::size_t moveFrames = 256;

bool startsAt(const Pcm& capture, std::size_t c, const Pcm& render, std::size_t r) {
    for (std::size_t k = 0; k < moveFrames; ++k) {
        if (!capture.same(c + k, render, r + k)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> paths;
    double gapSeconds = 1.0;
    std::size_t wanted = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--then") == 0 && i + 1 < argc) {
            paths.push_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--gaps") == 0 && i + 1 < argc) {
            gapSeconds = std::strtod(argv[++i], nullptr);
        } else if (paths.size() < 2) {
            paths.push_back(argv[i]);
        } else if (wanted == 0) {
            wanted = std::strtoul(argv[i], nullptr, 10);
        } else {
            paths.clear();
            break;
        }
    }
    if (paths.size() < 2 || wanted == 0) {
        std::fprintf(stderr, "usage: pcm_compare CAPTURE.wav RENDER.wav FRAMES [--then RENDER.wav]... [--gaps SECONDS]\n");
        return 2;
    }
    std::vector<Pcm> pcms(paths.size());
    std::string error;
    for (std::size_t k = 0; k < paths.size(); ++k) {
        if (!wavRead(paths[k], 44100, &pcms[k].samples, &error)) {
            std::fprintf(stderr, "pcm_compare: %s\n", error.c_str());
            return 2;
        }
    }
    const Pcm& capture = pcms[0];
    const std::size_t last = pcms.size() - 1;
    std::size_t current = 1;
    std::size_t c = firstSoundingFrame(capture);
    std::size_t r = firstSoundingFrame(pcms[1]);
    std::printf("capture: %zu frames, sound from frame %zu\n", capture.frames(), c);
    std::printf("render 1 begins at capture frame %zu\n", c);
    const auto allowedGapFrames = static_cast<std::size_t>(gapSeconds * 44100);
    std::size_t gaps = 0, gapFrames = 0, longestGap = 0;
    std::size_t matchedInLast = 0;
    while (current < last || matchedInLast < wanted) {
        const Pcm& render = pcms[current];
        if (capture.same(c, render, r)) {
            ++c;
            ++r;
            if (current == last) ++matchedInLast;
            continue;
        }
        if (c >= capture.frames() || r >= render.frames()) {
            std::printf("%s ends at frame %zu of render %zu\n", c >= capture.frames() ? "capture" : "render", r, current);
            break;
        }
        std::size_t run = 0;
        while (c + run < capture.frames() && capture.silent(c + run)) ++run;
        if (run > 0 && capture.same(c + run, render, r) && gapFrames + run <= allowedGapFrames) {
            ++gaps;
            gapFrames += run;
            longestGap = std::max(longestGap, run);
            std::printf("silent gap of %zu frames before frame %zu of render %zu\n", run, r, current);
            c += run;
            continue;
        }
        if (current < last) {
            const std::size_t next = firstSoundingFrame(pcms[current + 1]);
            if (startsAt(capture, c + run, pcms[current + 1], next) && gapFrames + run <= allowedGapFrames) {
                gapFrames += run;
                longestGap = std::max(longestGap, run);
                std::printf("render %zu left at its frame %zu; render %zu begins at capture frame %zu after %zu silent "
                            "frames\n",
                            current, r, current + 1, c + run, run);
                ++current;
                c += run;
                r = next;
                continue;
            }
        }
        std::printf("frame %zu of render %zu differs: captured (%d, %d), rendered (%d, %d)\n", r, current,
                    capture.samples[2 * c], capture.samples[2 * c + 1], render.samples[2 * r], render.samples[2 * r + 1]);
        break;
    }
    const bool matched = current == last && matchedInLast >= wanted;
    std::printf("%zu of %zu frames of the last render matched, %zu silent gaps (%zu frames)\n", matchedInLast, wanted, gaps,
                gapFrames);
    std::printf("longest silent gap %zu frames\n", longestGap);
    return matched ? 0 : 1;
}
