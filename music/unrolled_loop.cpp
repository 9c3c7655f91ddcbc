// Loop-unrolled copies of short forward loops, made once per sample at load.
#include "music/unrolled_loop.h"

#include <cstdlib>

namespace duskwind {

std::size_t unrolledLoopBytes(const Sample& sample) {
    if (!sample.data || sample.loopMode != loopForward) return 0;
    const std::uint32_t length = sample.loopLength;
    if (length == 0 || length > unrolledLoopLongest) return 0;
    // Added in 64 bits, since a large loopStart could wrap a 32-bit sum and pass the check.
    if (std::uint64_t{sample.loopStart} + length > sample.length) return 0;
    // Rounds up to whole loops: a loop of 100 frames gives 2147 / 100 = 21 turns, so 2100 frames.
    const std::uint32_t frames = (unrolledLoopFrames + length - 1) / length * length;
    return (std::size_t{frames} + sampleGuardFrames) * sizeof(std::int16_t);
}

bool unrollLoop(Sample& sample) {
    const std::size_t bytes = unrolledLoopBytes(sample);
    if (bytes == 0) return true;
    auto* copy = static_cast<std::int16_t*>(std::malloc(bytes));
    if (!copy) return false;
    const std::size_t frames = bytes / sizeof(std::int16_t);
    const std::int16_t* loop = sample.data + sample.loopStart;
    // The guard frames carry on the same cycle: with a loop of 100, frames 2100..2107 repeat loop
    // frames 0..7, so a read just past the last turn still finds the loop's start.
    for (std::size_t j = 0, k = 0; j < frames; ++j) {
        copy[j] = loop[k];
        if (++k == sample.loopLength) k = 0;
    }
    sample.unrolled = copy;
    sample.unrolledFrames = static_cast<std::uint32_t>(frames - sampleGuardFrames);
    return true;
}

void unrollShortLoops(Song& song) {
    std::size_t budget = unrolledSongBudget;
    for (int i = 0; i < song.instrumentCount; ++i) {
        const Instrument& instrument = song.instruments[i];
        for (int j = 0; j < instrument.sampleCount && j < instrumentSampleSlots; ++j) {
            Sample* sample = instrument.samples[j];
            if (!sample || sample == &silentSample) continue;
            const std::size_t bytes = unrolledLoopBytes(*sample);
            // A copy too big for what is left is passed over, but a later, smaller one may still
            // fit.
            if (bytes == 0 || bytes > budget) continue;
            if (!unrollLoop(*sample)) return;
            budget -= bytes;
        }
    }
}

// Clearing the pointer lets a second call do nothing, as free ignores null.
void releaseUnrolledLoop(Sample& sample) {
    std::free(sample.unrolled);
    sample.unrolled = nullptr;
    sample.unrolledFrames = 0;
}

}  // namespace duskwind
