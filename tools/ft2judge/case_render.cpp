// Rendering for the judge. The first pass is found while rendering, by watching each row the
// sequencer starts: a row that does not follow from the one before (an earlier order, an order
// already played, or an earlier row of the same order that no pattern loop on the row before
// sends it to) ends the pass. So the pass follows the mode's own rules for loops and delays.
#include "tools/ft2judge/case_render.h"

#include <algorithm>
#include <memory>

#include "core/render.h"
#include "music/xm_loader.h"
#include "sequencer/tick_driver.h"
#include "tools/ft2judge/signal_compare.h"

namespace duskwind::ft2judge {

namespace {

// Lets a SongHandle own a loaded song. unique_ptr calls the deleter only for a non-null pointer,
// so a failed load frees nothing.
struct SongRelease {
    void operator()(Song* song) const { freeSong(song); }
};
using SongHandle = std::unique_ptr<Song, SongRelease>;

struct PlayerRelease {
    void operator()(Player* player) const {
        // Must come before the delete, as it works on the player object itself.
        closePlayer(*player);
        delete player;
    }
};
using PlayerHandle = std::unique_ptr<Player, PlayerRelease>;

// Finds a cell by place in the song, or null if the order, its pattern or the row does not exist.
// The channel is not checked, so the caller must keep it below channelCount.
const PatternCell* cellAt(const Song& song, std::int32_t order, std::int32_t row, int channel) {
    if (order < 0 || order >= song.songLength) return nullptr;
    const int index = song.orderTable[order];
    if (index >= song.patternCount || song.patterns == nullptr) return nullptr;
    const Pattern& pattern = song.patterns[index];
    if (pattern.cells == nullptr || row < 0 || row >= pattern.rows) return nullptr;
    // Cells lie row by row: with 8 channels, row 2, channel 3 is cell 19.
    return &pattern.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(song.channelCount) +
                          static_cast<std::size_t>(channel)];
}

// Whether the row at may send the song on to the row now within its pattern: a pattern loop's
// jump goes back to an earlier row or the same, a pattern delay only starts the same row again.
bool repeatsTo(const Song& song, const RowStart& at, const RowStart& now) {
    for (int c = 0; c < song.channelCount; ++c) {
        const PatternCell* cell = cellAt(song, at.order, at.row, c);
        if (cell == nullptr || cell->effect != effectExtended) continue;
        const int sub = cell->parameter >> 4;
        // The upper four bits select the command and the lower four hold its count. 0x62 asks for
        // two repeats, while 0x60 only marks the loop's start and sends the song nowhere.
        if (sub == 0x6 && (cell->parameter & 0x0F) != 0) return true;
        if (sub == 0xE && now.row == at.row) return true;
    }
    return false;
}

// The state of one pass, carried from tick to tick. It owns neither the song nor the rows, which
// must outlive it.
struct PassWatch {
    const Song* song = nullptr;
    std::vector<RowStart>* rows = nullptr;
    std::vector<bool> ordersPlayed = std::vector<bool>(orderTableSize, false);
    std::int64_t frame = 0;  // where the coming tick begins
    bool ended = false;
    std::int64_t endFrame = 0;
};

// The tick function receives only the player, so it finds its watch here. One pointer per thread
// lets renders on different threads run side by side.
thread_local PassWatch* watch = nullptr;

void watchedTick(Player& player) {
    Song* song = player.song;
    // Read before tickSong, which moves the song on; the order and row are read after it and name
    // the row just started.
    const bool rowStart = song->tick == 0;
    tickSong(player);
    PassWatch& w = *watch;
    if (rowStart && !w.ended) {
        const RowStart now{song->currentOrder, song->currentRow, w.frame};
        if (!w.rows->empty()) {
            const RowStart& before = w.rows->back();
            const bool sameOrder = now.order == before.order;
            // Going from order 3 to order 1 ends the pass. Within one order, going from row 20 to
            // row 16 ends it unless a cell on row 20 holds a pattern loop with a count.
            const bool back = now.order < before.order ||
                              (!sameOrder && now.order >= 0 && now.order < orderTableSize &&
                               w.ordersPlayed[static_cast<std::size_t>(now.order)]) ||
                              (sameOrder && now.row <= before.row && !repeatsTo(*song, before, now));
            if (back) {
                w.ended = true;
                // The end is where this tick begins, so none of the repeated row belongs to the
                // pass.
                w.endFrame = w.frame;
            }
        }
        // The row that ends the pass is not recorded, so the last entry stays the last row of the
        // pass.
        if (!w.ended) {
            w.rows->push_back(now);
            if (now.order >= 0 && now.order < orderTableSize) w.ordersPlayed[static_cast<std::size_t>(now.order)] = true;
        }
    }
    // Read after the tick, so a tempo change made by the tick counts in its own length. The
    // minimum of 1 keeps the frame moving forward.
    w.frame += std::max(song->samplesPerTick, 1);
}

// Tells which effects act on the whole song: its order, speed, global volume, pattern loops and
// delays. keepChannels leaves these on emptied channels, so that the kept ones play with the same
// timing and overall level.
bool flowEffect(const PatternCell& cell) {
    switch (cell.effect) {
    case effectPositionJump:
    case effectPatternBreak:
    case effectSpeedOrTempo:
    case effectGlobalVolume:
    case effectGlobalVolumeSlide:
        return true;
    case effectExtended:
        return (cell.parameter >> 4) == 0x6 || (cell.parameter >> 4) == 0xE;
    default:
        return false;
    }
}

void keepChannels(Song& song, const std::vector<int>& channels) {
    const int count = song.channelCount;
    for (int p = 0; p < song.patternCount; ++p) {
        Pattern& pattern = song.patterns[p];
        if (pattern.cells == nullptr) continue;
        for (int row = 0; row < pattern.rows; ++row) {
            for (int c = 0; c < count; ++c) {
                if (std::find(channels.begin(), channels.end(), c) != channels.end()) continue;
                PatternCell& cell = pattern.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(count) +
                                                  static_cast<std::size_t>(c)];
                const bool flow = flowEffect(cell);
                // Clears everything but a song-wide effect with its parameter, so the channel
                // starts no note of its own.
                cell = PatternCell{0, 0, 0, flow ? cell.effect : std::uint8_t{0}, flow ? cell.parameter : std::uint8_t{0}};
            }
        }
    }
}

void keepInstruments(Song& song, const std::vector<int>& instruments) {
    for (int i = 0; i < song.instrumentCount; ++i) {
        // Instruments are numbered from 1 in the request and from 0 in the song.
        if (std::find(instruments.begin(), instruments.end(), i + 1) != instruments.end()) continue;
        Instrument& instrument = song.instruments[i];
        for (int s = 0; s < std::min(instrument.sampleCount, instrumentSampleSlots); ++s) {
            Sample* sample = instrument.samples[s];
            if (sample == nullptr || sample->data == nullptr) continue;
            // Silencing the data rather than removing notes leaves the patterns and their effects
            // untouched, so the rows fall at the same times in each solo render.
            std::fill(sample->data, sample->data + sample->length + sampleGuardFrames, std::int16_t{0});
            // The mixer plays a short loop from its unrolled copy: silence that too.
            if (sample->unrolled != nullptr)
                std::fill(sample->unrolled, sample->unrolled + sample->unrolledFrames + sampleGuardFrames, std::int16_t{0});
        }
    }
}

SongHandle load(const std::vector<std::uint8_t>& module, std::string* reason) {
    LoadFailure failure = LoadFailure::none;
    LoadReport report{};
    SongHandle song(loadSongFromMemory(module.data(), module.size(), nullptr, &failure, &report));
    // The reason may be null for a caller that only needs to know whether the load worked.
    if (song == nullptr && reason != nullptr) *reason = loadFailureText(failure);
    return song;
}

}  // namespace

bool renderModule(const std::vector<std::uint8_t>& module, const RenderRequest& request, Render* render,
                  std::string* reason) {
    // Each render loads its own song, so the cells and samples cleared below cannot affect the
    // next render.
    SongHandle song = load(module, reason);
    if (song == nullptr) return false;
    if (!request.channels.empty()) keepChannels(*song, request.channels);
    if (!request.instruments.empty()) keepInstruments(*song, request.instruments);

    // Declared after the song so that it is destroyed first, while the song it plays still exists.
    PlayerHandle player(new Player{});
    if (!openPlayer(*player, judgeRate)) {
        *reason = "not enough memory for a player";
        return false;
    }
    player->mode = request.mode;
    startPlayback(*player, song.get());
    PassWatch pass;
    pass.song = song.get();
    *render = Render{};
    pass.rows = &render->rows;
    watch = &pass;
    // Set after startPlayback, so nothing in that call can replace it, and before the first
    // renderFrames, so the first row is seen too.
    player->tickFunction = watchedTick;

    const auto limit = static_cast<std::int64_t>(request.maxSeconds * judgeRate);
    // Two samples per frame, left and right in turn.
    std::vector<std::int16_t> block(static_cast<std::size_t>(player->blockFrames) * 2);
    std::int64_t done = 0;
    // Runs until the pass has ended and been rendered up to its end, or until the limit, which
    // stops a song that keeps looping within a pattern.
    while (done < limit && !(pass.ended && done >= pass.endFrame)) {
        std::int64_t frames = std::min<std::int64_t>(player->blockFrames, limit - done);
        if (pass.ended) frames = std::min(frames, pass.endFrame - done);
        renderFrames(*player, block.data(), static_cast<std::size_t>(frames));
        for (std::int64_t i = 0; i < frames; ++i) {
            render->left.push_back(static_cast<float>(block[static_cast<std::size_t>(2 * i)]) / 32768.0f);
            render->right.push_back(static_cast<float>(block[static_cast<std::size_t>(2 * i + 1)]) / 32768.0f);
        }
        done += frames;
    }
    // The tick that found the end may have come inside the last block: cut there.
    if (pass.ended && static_cast<std::int64_t>(render->left.size()) > pass.endFrame) {
        // Example: if the block from 512 to 1024 holds a tick that ends the pass at 1000, the last
        // 24 frames belong to the repeat and are dropped.
        render->left.resize(static_cast<std::size_t>(pass.endFrame));
        render->right.resize(static_cast<std::size_t>(pass.endFrame));
    }
    // Reaching the limit is not a failure of the render: it still returns true, with this set to
    // false.
    render->passEnded = pass.ended;
    render->instrumentCount = song->instrumentCount;
    // The watch points to a local of this call and would dangle after the return.
    watch = nullptr;
    return true;
}

// Gives a sample's frames one for one, without resampling, so row spans fit them only if the
// sample was recorded at judgeRate. A failed load, a number out of range or a slot without data
// gives an empty vector.
std::vector<float> instrumentSample(const std::vector<std::uint8_t>& module, int instrument, int sample) {
    SongHandle song = load(module, nullptr);
    std::vector<float> out;
    if (song == nullptr || instrument < 1 || instrument > song->instrumentCount || sample < 0 ||
        sample >= instrumentSampleSlots) {
        return out;
    }
    const Sample* s = song->instruments[instrument - 1].samples[sample];
    if (s == nullptr || s->data == nullptr) return out;
    out.resize(s->length);
    for (std::uint32_t i = 0; i < s->length; ++i) out[i] = static_cast<float>(s->data[i]) / 32768.0f;
    return out;
}

}  // namespace duskwind::ft2judge
