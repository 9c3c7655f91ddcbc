// Compares a long capture of the real-time output with the offline render of the same song and
// counts every way the sound path departed from it, instead of stopping at the first one.
//   soak_compare CAPTURE.wav RENDER.wav FRAMES
// Both are 16-bit stereo WAV files at 44100 Hz, aligned at their first frame that is not silent;
// the first FRAMES frames of the render after that are followed through the capture. Wherever
// the two part, the capture is searched for the place where it follows the render again, and the
// stretch in between is counted as
//   inserted silent: silent capture frames after which the render goes on where it left off;
//   lost:            render frames the capture skipped;
//   repeated:        render frames the capture played a second time;
//   changed:         capture frames that stand in for render frames but differ from them, and
//                    sounding frames in the capture that belong nowhere in the render.
// Prints each event and a summary line; exit 0 when all four are 0, 1 otherwise, 2 on bad input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tools/wav/wav_reader.h"

using namespace duskwind;

namespace {

constexpr std::int32_t rate = 44100;
// Frames that must agree for the capture to count as following the render again: long enough
// to be unique within the search range in music, short enough to fit between two events.
constexpr std::size_t windowFrames = 64;
// How far from the expected place the capture may resume: the ring of the output holds about
// 2 s, so a repeat of the whole ring jumps back that far.
constexpr std::size_t searchFrames = 5 * rate;
constexpr int eventsPrinted = 40;

using Frame = std::uint32_t;  // left in the low 16 bits, right in the high ones; 0 is silence
constexpr std::uint64_t hashBase = 0x9E3779B97F4A7C15ull;

std::vector<Frame> framesOf(const std::vector<std::int16_t>& samples) {
    std::vector<Frame> frames(samples.size() / 2);
    for (std::size_t f = 0; f < frames.size(); ++f)
        frames[f] = static_cast<std::uint16_t>(samples[2 * f]) |
                    static_cast<Frame>(static_cast<std::uint16_t>(samples[2 * f + 1])) << 16;
    return frames;
}

std::size_t firstSounding(const std::vector<Frame>& frames) {
    std::size_t f = 0;
    while (f < frames.size() && frames[f] == 0) ++f;
    return f;
}

// A polynomial hash of windowFrames frames from `at`, modulo 2^64; the render's windows come from
// its prefix sums in constant time, the capture's are hashed one by one near an event.
std::uint64_t hashWindow(const std::vector<Frame>& frames, std::size_t at) {
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < windowFrames; ++i) h = h * hashBase + frames[at + i];
    return h;
}

struct RenderIndex {
    const std::vector<Frame>* frames;
    std::vector<std::uint64_t> prefix;  // prefix[i]: hash of frames [0, i)
    std::uint64_t basePower;            // hashBase^windowFrames

    explicit RenderIndex(const std::vector<Frame>& f) : frames(&f), prefix(f.size() + 1, 0), basePower(1) {
        for (std::size_t i = 0; i < f.size(); ++i) prefix[i + 1] = prefix[i] * hashBase + f[i];
        for (std::size_t i = 0; i < windowFrames; ++i) basePower *= hashBase;
    }
    std::uint64_t hashAt(std::size_t at) const { return prefix[at + windowFrames] - prefix[at] * basePower; }
};

bool silentWindow(const std::vector<Frame>& frames, std::size_t at) {
    for (std::size_t i = 0; i < windowFrames; ++i)
        if (frames[at + i] != 0) return false;
    return true;
}

bool sameWindow(const std::vector<Frame>& a, std::size_t atA, const std::vector<Frame>& b, std::size_t atB) {
    return std::equal(a.begin() + atA, a.begin() + atA + windowFrames, b.begin() + atB);
}

struct Resume {
    bool found;
    std::size_t capture;  // first capture frame that follows the render again
    std::size_t render;   // the render frame it equals
};

// Where the capture follows the render again after the two parted at (c, r): the first capture
// frame from c on that opens a sounding window found in the render within searchFrames of r,
// taking the render place nearest to where the capture would be without any fault.
Resume findResume(const std::vector<Frame>& capture, std::size_t c, const RenderIndex& render, std::size_t r,
                  std::size_t renderStart) {
    const std::vector<Frame>& frames = *render.frames;
    if (frames.size() < windowFrames || capture.size() < windowFrames) return {false, 0, 0};
    std::size_t low = r > renderStart + searchFrames ? r - searchFrames : renderStart;
    std::size_t high = std::min(frames.size() - windowFrames, r + 2 * searchFrames);
    std::vector<std::pair<std::uint64_t, std::size_t>> windows;
    windows.reserve(high - low + 1);
    for (std::size_t at = low; at <= high; ++at) windows.emplace_back(render.hashAt(at), at);
    std::sort(windows.begin(), windows.end());
    std::size_t lastCapture = std::min(capture.size() - windowFrames, c + searchFrames);
    for (std::size_t at = c; at <= lastCapture; ++at) {
        if (silentWindow(capture, at)) continue;
        std::uint64_t h = hashWindow(capture, at);
        auto range = std::equal_range(windows.begin(), windows.end(), std::make_pair(h, std::size_t{0}),
                                      [](const auto& a, const auto& b) { return a.first < b.first; });
        std::size_t expected = r + (at - c);
        Resume best{false, 0, 0};
        std::size_t bestDistance = 0;
        for (auto it = range.first; it != range.second; ++it) {
            if (!sameWindow(capture, at, frames, it->second)) continue;
            std::size_t distance = it->second > expected ? it->second - expected : expected - it->second;
            if (!best.found || distance < bestDistance) {
                best = {true, at, it->second};
                bestDistance = distance;
            }
        }
        if (best.found) return best;
    }
    return {false, 0, 0};
}

struct Counts {
    std::size_t insertedSilent = 0;
    std::size_t silentGaps = 0;
    std::size_t lost = 0;
    std::size_t repeated = 0;
    std::size_t changed = 0;
    int events = 0;
};

void printEvent(Counts* counts, std::size_t captureFrame, std::size_t renderFrame, const char* what,
                std::size_t frames) {
    if (counts->events++ < eventsPrinted)
        std::printf("at %9.3f s of the capture (render frame %zu): %s %zu frames\n",
                    static_cast<double>(captureFrame) / rate, renderFrame, what, frames);
}

// Capture frames [c, c + count) that stand for no render frame: silent ones were inserted,
// sounding ones are changes.
void countExtra(const std::vector<Frame>& capture, std::size_t c, std::size_t count, std::size_t r, Counts* counts) {
    std::size_t silent = 0;
    for (std::size_t i = 0; i < count; ++i) silent += capture[c + i] == 0;
    if (silent > 0) {
        counts->insertedSilent += silent;
        ++counts->silentGaps;
        printEvent(counts, c, r, "inserted silence of", silent);
    }
    if (count > silent) {
        counts->changed += count - silent;
        printEvent(counts, c, r, "inserted sound not in the render,", count - silent);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: soak_compare CAPTURE.wav RENDER.wav FRAMES\n");
        return 2;
    }
    std::vector<std::int16_t> captureSamples, renderSamples;
    std::string error;
    if (!wavRead(argv[1], rate, &captureSamples, &error) || !wavRead(argv[2], rate, &renderSamples, &error)) {
        std::fprintf(stderr, "soak_compare: %s\n", error.c_str());
        return 2;
    }
    char* end = nullptr;
    std::size_t wanted = std::strtoull(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0' || wanted == 0) {
        std::fprintf(stderr, "soak_compare: '%s' is not a number of frames\n", argv[3]);
        return 2;
    }
    const std::vector<Frame> capture = framesOf(captureSamples);
    const std::vector<Frame> renderFrames = framesOf(renderSamples);
    captureSamples = {};
    renderSamples = {};
    const std::size_t captureStart = firstSounding(capture);
    const std::size_t renderStart = firstSounding(renderFrames);
    std::printf("capture: %zu frames, sound from frame %zu; render: %zu frames, sound from frame %zu\n",
                capture.size(), captureStart, renderFrames.size(), renderStart);
    if (renderFrames.size() - renderStart < wanted + windowFrames) {
        std::printf("render too short: %zu frames of sound, %zu wanted\n", renderFrames.size() - renderStart, wanted);
        return 2;
    }
    const RenderIndex render(renderFrames);
    const std::size_t renderEnd = renderStart + wanted;

    Counts counts;
    std::size_t c = captureStart;
    std::size_t r = renderStart;
    std::size_t shortBy = 0;
    while (r < renderEnd) {
        if (c >= capture.size()) {
            shortBy = renderEnd - r;
            std::printf("the capture ends %zu frames before the compared length\n", shortBy);
            break;
        }
        if (capture[c] == renderFrames[r]) {
            ++c;
            ++r;
            continue;
        }
        Resume resume = findResume(capture, c, render, r, renderStart);
        if (!resume.found) {
            shortBy = renderEnd - r;
            std::printf("at %9.3f s of the capture (render frame %zu): the capture does not follow the render "
                        "again within %d s; %zu frames not compared\n",
                        static_cast<double>(c) / rate, r, static_cast<int>(searchFrames / rate), shortBy);
            break;
        }
        std::size_t spanCapture = resume.capture - c;
        if (resume.render >= r) {
            std::size_t spanRender = resume.render - r;
            std::size_t overlap = std::min(spanCapture, spanRender);
            std::size_t differ = 0;
            for (std::size_t i = 0; i < overlap; ++i) differ += capture[c + i] != renderFrames[r + i];
            if (differ > 0) {
                counts.changed += differ;
                printEvent(&counts, c, r, "changed", differ);
            }
            if (spanRender > spanCapture) {
                counts.lost += spanRender - spanCapture;
                printEvent(&counts, c + overlap, r + overlap, "lost", spanRender - spanCapture);
            } else if (spanCapture > spanRender) {
                countExtra(capture, c + overlap, spanCapture - spanRender, r + overlap, &counts);
            }
        } else {
            countExtra(capture, c, spanCapture, r, &counts);
            counts.repeated += r - resume.render;
            printEvent(&counts, resume.capture, resume.render, "repeated", r - resume.render);
        }
        c = resume.capture;
        r = resume.render;
    }
    if (counts.events > eventsPrinted) std::printf("(%d more events not shown)\n", counts.events - eventsPrinted);
    std::printf("%zu frames compared (%.1f s): lost %zu, repeated %zu, changed %zu, inserted silent %zu in %zu gaps\n",
                wanted - shortBy, static_cast<double>(wanted - shortBy) / rate, counts.lost, counts.repeated,
                counts.changed, counts.insertedSilent, counts.silentGaps);
    bool clean = counts.lost == 0 && counts.repeated == 0 && counts.changed == 0 && counts.insertedSilent == 0;
    return clean && shortBy == 0 ? 0 : 1;
}
