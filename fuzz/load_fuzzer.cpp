// libFuzzer target: loads the input bytes as a module straight from memory with the loader's
// report, scans it for the compatibility report (in both playing modes), measures a few passes
// within a short horizon in each mode and frees the song. Any crash, sanitizer report or leak is a finding.
#include <cstddef>
#include <cstdint>

#include "core/compatibility.h"
#include "core/duration.h"
#include "music/xm_loader.h"

using namespace duskwind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LoadReport report{};
    LoadFailure failure = LoadFailure::none;
    Song* song = loadSongFromMemory(data, size, nullptr, &failure, &report);
    if (song == nullptr) {
        loadRefusal(failure, report);
        return 0;
    }
    compatibilityReport(*song, report);
    compatibilityReport(*song, report, PlayMode::ft2);
    // A minute of music at a low rate: enough to reach the passes of most inputs, cheap per run.
    measurePasses(*song, 8000, 0, 3, 8000 * 60);
    measurePasses(*song, 8000, 0, 3, 8000 * 60, PlayMode::ft2);
    freeSong(song);
    return 0;
}
