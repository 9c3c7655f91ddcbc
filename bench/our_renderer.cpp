// Our engine as a peer-benchmark renderer: the adapter over the engine's process-wide output
// (load from memory, open the output on the null device, render the ring at song start, then
// one block at a time), giving the frames in the order the intro's ring receives them. It is the
// only file of the benchmark that touches engine internals; the public player API replaces it.
#include <algorithm>
#include <cstring>

#include "bench/renderer.h"
#include "music/xm_loader.h"
#include "output/mixer.h"
#include "output/output_device.h"
#include "tests/support/test_song.h"

namespace {

class OurRenderer final : public Renderer {
public:
    explicit OurRenderer(Song* song) : song_(song) {}
    ~OurRenderer() override {
        stopSong(song_);
        closeOutput();
        freeSong(song_);
    }

    bool render(std::int16_t* frames, std::size_t count) override {
        // The first call renders the whole ring, as the song's start does; its blocks are handed
        // out in order, and every later block is rendered by fillBlock into the slot it names.
        if (!prepared_) {
            if (!prepareSong(song_)) return false;
            prepared_ = true;
        }
        while (count > 0) {
            if (used_ == blockFrames) {
                slot_ = static_cast<std::int32_t>(blocksTaken_);
                if (blocksTaken_ >= blockCount) {
                    slot_ = fillIndex;
                    fillBlock();
                }
                ++blocksTaken_;
                used_ = 0;
            }
            const std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(blockFrames - used_));
            std::memcpy(frames, ring + (static_cast<std::size_t>(slot_) * blockFrames + used_) * 2, n * 4);
            frames += 2 * n;
            count -= n;
            used_ += static_cast<std::int32_t>(n);
        }
        return true;
    }

private:
    Song* song_;
    bool prepared_ = false;
    std::int64_t blocksTaken_ = 0;
    std::int32_t slot_ = 0;
    std::int32_t used_ = blockFrames;  // none of the current block left
};

}  // namespace

std::unique_ptr<Renderer> openOurRenderer(const std::vector<std::uint8_t>& module, std::int32_t rate,
                                          std::string& error) {
    Song* song = loadSongFromBytes(module);
    if (song == nullptr) {
        error = std::string("our engine refused the module: ") + loadFailureText(loadFailure);
        return nullptr;
    }
    if (!openOutput(rate, 0)) {
        freeSong(song);
        error = "our engine could not open the output at this rate";
        return nullptr;
    }
    return std::make_unique<OurRenderer>(song);
}

std::string ourEngineDescription() {
    return std::string("the current engine through its block renderer, mixer path ") +
           mixerPathName(currentMixerPath());
}
