// The libopenmpt peer: Debian's libopenmpt at the given rate, 16-bit stereo, a two-tap
// (linear) interpolation filter, the module repeated for ever.
#include <libopenmpt/libopenmpt.h>

#include "bench/renderer.h"

namespace duskwind {

namespace {

// Owns the module handle and destroys it with itself; the rate is kept because libopenmpt takes it
// on every read, not at load.
class LibopenmptRenderer final : public Renderer {
public:
    LibopenmptRenderer(openmpt_module* module, std::int32_t rate) : module_(module), rate_(rate) {}
    ~LibopenmptRenderer() override { openmpt_module_destroy(module_); }
    bool render(std::int16_t* frames, std::size_t count) override {
        // The count is in stereo frames, so the buffer must hold twice as many values: 1024 frames
        // fill 2048. A short read gives false.
        return openmpt_module_read_interleaved_stereo(module_, rate_, count, frames) == count;
    }

private:
    openmpt_module* module_;
    std::int32_t rate_;
};

}  // namespace

std::unique_ptr<Renderer> openLibopenmptRenderer(const std::vector<std::uint8_t>& module, std::int32_t rate,
                                                 std::string& error) {
    int code = 0;
    const char* message = nullptr;
    openmpt_module* loaded =
        openmpt_module_create_from_memory2(module.data(), module.size(), openmpt_log_func_silent, nullptr,
                                           openmpt_error_func_store, nullptr, &code, &message, nullptr);
    if (loaded == nullptr) {
        error = std::string("libopenmpt refused the module: ") + (message ? message : "no reason given");
        // Freed only now, since the line above copies the text into error.
        openmpt_free_string(message);
        return nullptr;
    }
    openmpt_free_string(message);
    // Both setters return 0 on failure. The repeat count -1 keeps reads full past the song's end,
    // which render's comparison with count relies on.
    if (openmpt_module_set_render_param(loaded, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2) == 0 ||
        openmpt_module_set_repeat_count(loaded, -1) == 0) {
        // No renderer owns the handle yet, so this path must destroy it itself.
        openmpt_module_destroy(loaded);
        error = "libopenmpt would not set linear interpolation and endless repeat";
        return nullptr;
    }
    return std::make_unique<LibopenmptRenderer>(loaded, rate);
}

}  // namespace duskwind
