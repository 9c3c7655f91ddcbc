// Our engine as a peer-benchmark renderer: a player of the public API (dw_module_open,
// dw_player_create, dw_player_render), giving exactly the frames the intro's ring receives from
// the song's start. With DUSKWIND_PLAY_MODE=ft2 in the environment the player is made in the FT2
// mode instead (dw_player_options.mode).
#include <cstdlib>
#include <cstring>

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

bool ft2Asked() {
    const char* mode = std::getenv("DUSKWIND_PLAY_MODE");
    return mode != nullptr && std::strcmp(mode, "ft2") == 0;
}

}  // namespace

std::unique_ptr<Renderer> openOurRenderer(const std::vector<std::uint8_t>& module, std::int32_t rate,
                                          std::string& error) {
    char reason[160] = "";
    dw_result result = DW_OK;
    dw_module* loaded = dw_module_open(module.data(), module.size(), &result, reason, sizeof reason);
    if (loaded == nullptr) {
        error = std::string("our engine refused the module: ") + reason;
        return nullptr;
    }
    dw_player_options options;
    dw_player_options_init(&options);
    options.rate = rate;
    options.mode = ft2Asked() ? DW_MODE_FT2 : DW_MODE_DEFAULT;
    dw_player* player = dw_player_create(loaded, &options, &result);
    // The player holds a reference of its own.
    dw_module_close(loaded);
    if (player == nullptr) {
        error = "our engine could not make a player (dw_result " + std::to_string(static_cast<int>(result)) + ")";
        return nullptr;
    }
    return std::make_unique<OurRenderer>(player);
}

std::string ourEngineDescription() {
    return std::string("the engine's public render call (dw_player_render") + (ft2Asked() ? ", in the FT2 mode" : "") +
           "), mixer path " + mixerPathName(currentMixerPath());
}

}  // namespace duskwind
