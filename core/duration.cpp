// Passes of a song and where an order first plays, asked of a song index built for the question:
// a dry walk of the song's rows (core/dry_walk.h) with the passes' bookkeeping.
#include "core/duration.h"

#include <algorithm>

#include "core/song_index.h"

namespace duskwind {

SongDuration measureDuration(const Song& song, std::int32_t rate, std::int64_t frameLimit, PlayMode mode) {
    return measurePasses(song, rate, 0, 1, frameLimit, mode);
}

SongDuration measurePasses(const Song& song, std::int32_t rate, std::int32_t startOrder, std::int32_t passes,
                           std::int64_t frameLimit, PlayMode mode) {
    if (passes < 1 || passes > mostPasses || startOrder < 0 || startOrder >= std::max<std::int32_t>(song.songLength, 1))
        return SongDuration{};
    if (startOrder == 0) return SongIndex(song, rate, mode, 0, song.defaultSpeed, song.defaultBpm, frameLimit).passes(passes);
    const OrderStart start = findOrderStart(song, rate, startOrder, frameLimit, mode);
    return SongIndex(song, rate, mode, startOrder, start.speed, start.bpm, frameLimit).passes(passes);
}

OrderStart findOrderStart(const Song& song, std::int32_t rate, std::int32_t order, std::int64_t frameLimit,
                          PlayMode mode) {
    return SongIndex(song, rate, mode, 0, song.defaultSpeed, song.defaultBpm, frameLimit).orderStart(order);
}

}  // namespace duskwind
