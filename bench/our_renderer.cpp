// Our engine as a peer-benchmark renderer: a player of the public API (dw_player_open,
// dw_player_render), giving exactly the frames the intro's ring receives from the song's start.
// With DUSKWIND_PLAY_MODE=ft2 in the environment it plays in the FT2 mode instead, through the
// render core, whose player takes the mode (openPlayer, renderFrames: the same calls the public
// render makes).
#include <cstdlib>
#include <cstring>

#include "bench/renderer.h"
#include "core/render.h"
#include "duskwind/duskwind.h"
#include "mixer/mixer.h"
#include "music/xm_loader.h"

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

class Ft2Renderer final : public Renderer {
public:
    Ft2Renderer(Song* song, std::unique_ptr<Player> player) : song_(song), player_(std::move(player)) {}
    ~Ft2Renderer() override {
        closePlayer(*player_);
        freeSong(song_);
    }

    bool render(std::int16_t* frames, std::size_t count) override {
        return renderFrames(*player_, frames, count) == count;
    }

private:
    Song* song_;
    std::unique_ptr<Player> player_;
};

bool ft2Asked() {
    const char* mode = std::getenv("DUSKWIND_PLAY_MODE");
    return mode != nullptr && std::strcmp(mode, "ft2") == 0;
}

std::unique_ptr<Renderer> openFt2Renderer(const std::vector<std::uint8_t>& module, std::int32_t rate,
                                          std::string& error) {
    LoadFailure failure = LoadFailure::none;
    Song* song = loadSongFromMemory(module.data(), module.size(), nullptr, &failure);
    if (song == nullptr) {
        error = std::string("our engine refused the module: ") + loadFailureText(failure);
        return nullptr;
    }
    auto player = std::make_unique<Player>();
    if (!openPlayer(*player, rate)) {
        freeSong(song);
        error = "our engine could not open a player at this rate";
        return nullptr;
    }
    player->mode = PlayMode::ft2;
    startPlayback(*player, song);
    return std::make_unique<Ft2Renderer>(song, std::move(player));
}

}  // namespace

std::unique_ptr<Renderer> openOurRenderer(const std::vector<std::uint8_t>& module, std::int32_t rate,
                                          std::string& error) {
    if (ft2Asked()) return openFt2Renderer(module, rate, error);
    char reason[160];
    dw_player* player = dw_player_open(module.data(), module.size(), rate, reason, sizeof reason);
    if (player == nullptr) {
        error = std::string("our engine refused the module: ") + reason;
        return nullptr;
    }
    return std::make_unique<OurRenderer>(player);
}

std::string ourEngineDescription() {
    if (ft2Asked()) {
        return std::string("the engine in the FT2 mode (DUSKWIND_PLAY_MODE=ft2) through the render core, mixer path ") +
               mixerPathName(currentMixerPath());
    }
    return std::string("the engine's public render call (dw_player_render), mixer path ") +
           mixerPathName(currentMixerPath());
}

}  // namespace duskwind
