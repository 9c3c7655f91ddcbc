// Our engine as a peer-benchmark renderer: a player of the public API (dw_player_open,
// dw_player_render), giving exactly the frames the intro's ring receives from the song's start.
#include "bench/renderer.h"
#include "duskwind/duskwind.h"
#include "mixer/mixer.h"

namespace duskwind {

namespace {

class OurRenderer final : public Renderer {
public:
    explicit OurRenderer(dw_player* player) : player_(player) {}
    ~OurRenderer() override { dw_player_close(player_); }

    bool render(std::int16_t* frames, std::size_t count) override {
        return dw_player_render(player_, frames, count) == count;
    }

private:
    dw_player* player_;
};

}  // namespace

std::unique_ptr<Renderer> openOurRenderer(const std::vector<std::uint8_t>& module, std::int32_t rate,
                                          std::string& error) {
    char reason[160];
    dw_player* player = dw_player_open(module.data(), module.size(), rate, reason, sizeof reason);
    if (player == nullptr) {
        error = std::string("our engine refused the module: ") + reason;
        return nullptr;
    }
    return std::make_unique<OurRenderer>(player);
}

std::string ourEngineDescription() {
    return std::string("the engine's public render call (dw_player_render), mixer path ") +
           mixerPathName(currentMixerPath());
}

}  // namespace duskwind
