// The hand-set clock behind tickCount and sleepMilliseconds, for tests of the frame pacing.
#include "shell/platform_clock.h"

#include "shell/null/null_clock.h"

namespace duskwind {

namespace {
NullClockState state;
}

NullClockState& nullClock() { return state; }

void resetNullClock() { state = NullClockState{}; }

std::uint32_t tickCount() {
    const std::uint32_t now = state.now;
    state.now += state.stepPerRead;
    return now;
}

void sleepMilliseconds(std::uint32_t milliseconds) {
    state.sleeps.push_back(milliseconds);
    state.now += milliseconds;
}

}  // namespace duskwind
