// The libxmp peer: Debian's libxmp at the given rate, 16-bit stereo, linear interpolation, the
// module repeated for ever.
#include <xmp.h>

#include "bench/renderer.h"

namespace duskwind {

namespace {

class LibxmpRenderer final : public Renderer {
public:
    explicit LibxmpRenderer(xmp_context context) : context_(context) {}
    ~LibxmpRenderer() override {
        xmp_end_player(context_);
        xmp_release_module(context_);
        xmp_free_context(context_);
    }
    bool render(std::int16_t* frames, std::size_t count) override {
        // The last argument 0 asks for no end: the module plays on through its restart.
        return xmp_play_buffer(context_, frames, static_cast<int>(count * 4), 0) == 0;
    }

private:
    xmp_context context_;
};

}  // namespace

std::unique_ptr<Renderer> openLibxmpRenderer(const std::vector<std::uint8_t>& module, std::int32_t rate,
                                             std::string& error) {
    xmp_context context = xmp_create_context();
    if (context == nullptr) {
        error = "libxmp could not make a context";
        return nullptr;
    }
    if (xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size())) != 0) {
        xmp_free_context(context);
        error = "libxmp refused the module";
        return nullptr;
    }
    if (xmp_start_player(context, rate, 0) != 0 ||
        xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR) != 0) {
        xmp_release_module(context);
        xmp_free_context(context);
        error = "libxmp could not start playing at this rate";
        return nullptr;
    }
    return std::make_unique<LibxmpRenderer>(context);
}

}  // namespace duskwind
