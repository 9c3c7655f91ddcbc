// One renderer under test in the peer benchmark: made from a module's bytes at a rate (loading,
// not timed), then asked for 16-bit stereo frames from the song's start, the song looping for ever
// (rendering, timed). Ours and each peer implement it in a file of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace duskwind {

class Renderer {
public:
    virtual ~Renderer() = default;
    // The next count frames, left and right interleaved; false when the renderer stopped early.
    virtual bool render(std::int16_t* frames, std::size_t count) = 0;
};

// Each returns null and sets error to a one-line reason when the module cannot be played.
std::unique_ptr<Renderer> openOurRenderer(const std::vector<std::uint8_t>& module, std::int32_t rate,
                                          std::string& error);
// Which build of our engine renders, for the report: e.g. the mixer path it uses.
std::string ourEngineDescription();
// Both peers in linear interpolation, repeating the song for ever as our engine does.
std::unique_ptr<Renderer> openLibxmpRenderer(const std::vector<std::uint8_t>& module, std::int32_t rate,
                                             std::string& error);
std::unique_ptr<Renderer> openLibopenmptRenderer(const std::vector<std::uint8_t>& module, std::int32_t rate,
                                                 std::string& error);

}  // namespace duskwind
