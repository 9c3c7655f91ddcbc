// xmplay's seek by time: the order position to start for a step of some seconds back or forward
// from what is heard, from the song's time at which each order first plays. The live output
// starts orders from their first row, so a seek lands on the first row of the order that plays
// at the time aimed at; a step forward inside an order longer than the step goes on to the
// next one, so that the key always moves. Portable; main thread.
#pragma once

#include <cstdint>
#include <vector>

namespace duskwind {

// starts[k]: the song's time (frames) at which order k first plays from the song's start, or -1
// for an order the song does not reach. now: the song's time heard; current: the order heard.
// Returns the order to start, or -1 when there is none to go to (forward past the last).
int orderForTimeSeek(const std::vector<std::int64_t>& starts, std::int64_t now, int current, std::int64_t step);

}  // namespace duskwind
