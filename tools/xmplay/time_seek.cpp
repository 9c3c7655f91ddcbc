// The choice of order for a seek by time.
#include "tools/xmplay/time_seek.h"

namespace duskwind {

int orderForTimeSeek(const std::vector<std::int64_t>& starts, std::int64_t now, int current, std::int64_t step) {
    const std::int64_t target = now + step;
    // The order playing at the target: the latest start at or before it.
    int chosen = -1;
    for (int k = 0; k < static_cast<int>(starts.size()); ++k) {
        if (starts[k] >= 0 && starts[k] <= target && (chosen < 0 || starts[k] > starts[chosen])) chosen = k;
    }
    if (step <= 0) return chosen < 0 ? 0 : chosen;
    const std::int64_t currentStart =
        current >= 0 && current < static_cast<int>(starts.size()) ? starts[current] : now;
    if (chosen >= 0 && starts[chosen] > currentStart) return chosen;
    // Within a long order: on to the order that starts next after it.
    int next = -1;
    for (int k = 0; k < static_cast<int>(starts.size()); ++k) {
        if (starts[k] > currentStart && (next < 0 || starts[k] < starts[next])) next = k;
    }
    return next;
}

}  // namespace duskwind
