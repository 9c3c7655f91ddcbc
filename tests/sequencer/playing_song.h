// A writer-made module loaded and started on a player at 44100 Hz, then driven by hand one tick
// at a time, for the tick driver's and the per-tick effects' tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/render.h"
#include "music/xm_loader.h"
#include "sequencer/channel.h"
#include "sequencer/tick_driver.h"
#include "tests/support/test_song.h"
#include "tools/xm_writer/module_builder.h"

namespace duskwind {

// channels channels, one pattern per entry of patternRows with that many empty rows, played in
// order once each; one instrument whose every note plays a 1000-frame sample without a loop.
inline XmModule gridModule(int channelCount, const std::vector<int>& patternRows) {
    XmModule module;
    module.channels = channelCount;
    for (std::size_t p = 0; p < patternRows.size(); ++p) {
        module.patterns.push_back(emptyPattern(patternRows[p], channelCount));
        module.orders.push_back(static_cast<std::uint8_t>(p));
    }
    module.instruments.push_back(instrumentOf(rampSample(1000)));
    return module;
}

class PlayingSong {
public:
    explicit PlayingSong(const XmModule& module) : player(std::make_unique<Player>()) {
        song = loadSongFromModule(module);
        if (song != nullptr && openPlayer(*player, 44100)) {
            startPlayback(*player, song);
        }
    }
    ~PlayingSong() {
        closePlayer(*player);
        freeSong(song);
    }
    PlayingSong(const PlayingSong&) = delete;
    PlayingSong& operator=(const PlayingSong&) = delete;

    // One call of tickSong; true when it was the first tick of a row.
    bool tick() {
        const bool first = song->tick == 0;
        tickSong(*player);
        return first;
    }
    // Plays one whole row, from its first tick.
    void playRow() {
        do {
            tickSong(*player);
        } while (song->tick != 0);
    }
    // Plays on to the end of the row that is under way.
    void finishRow() {
        while (song->tick != 0) {
            tickSong(*player);
        }
    }
    Channel& channel(int i) const { return player->channels[i]; }
    Voice& voice(int i) const { return player->voices[i]; }

    std::unique_ptr<Player> player;
    Song* song = nullptr;
};

}  // namespace duskwind
