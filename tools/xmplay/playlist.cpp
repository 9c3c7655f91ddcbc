// The playing order and the moves through it.
#include "tools/xmplay/playlist.h"

#include <algorithm>
#include <utility>

namespace duskwind {

Playlist::Playlist(std::vector<std::string> paths, bool shuffle, std::uint64_t seed)
    : order_(std::move(paths)), failed_(order_.size(), false) {
    if (!shuffle) return;
    // Fisher-Yates with a 64-bit linear congruential generator: the same order for the same seed
    // on every platform, which std::shuffle's distributions do not promise.
    std::uint64_t state = seed;
    for (std::size_t k = order_.size(); k > 1; --k) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto pick = static_cast<std::size_t>((state >> 33) % k);
        std::swap(order_[k - 1], order_[pick]);
    }
}

bool Playlist::anyFailed() const { return std::find(failed_.begin(), failed_.end(), true) != failed_.end(); }

void Playlist::previous() {
    for (int earlier = current_ - 1; earlier >= 0; --earlier) {
        if (!failed_[static_cast<std::size_t>(earlier)]) {
            current_ = earlier;
            return;
        }
    }
}

}  // namespace duskwind
