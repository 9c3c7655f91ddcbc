// Controls of the hand-set clock: the time tickCount reports, how far each reading moves it,
// and the sleeps asked for (each sleep moves the time on too). Tests only.
#pragma once

#include <cstdint>
#include <vector>

namespace duskwind {

struct NullClockState {
    std::uint32_t now = 0;
    std::uint32_t stepPerRead = 0;  // added after every tickCount
    std::vector<std::uint32_t> sleeps;
};

NullClockState& nullClock();
void resetNullClock();

}  // namespace duskwind
