// Renders the golden cases through the engine and hashes the output; parses and writes the
// committed hash file.
#include "tests/golden/golden_render.h"

#include <sstream>

#include "music/xm_loader.h"
#include "output/output_device.h"
#include "resources/resource_table.h"
#include "tests/golden/golden_modules.h"
#include "tests/support/sha256.h"
#include "tests/support/test_song.h"
#include "tools/xmrender/render_modules.h"

namespace duskwind {

namespace {

constexpr int introSongResource = 3073;

// Gives an empty vector when the resource is missing. The intro cases stay in the list even then,
// and renderHash turns their empty module into an empty hash.
std::vector<std::uint8_t> introSong() {
    const ResourceData song = findResource(resourceTypeRawData, introSongResource);
    if (!song.data) return {};
    return std::vector<std::uint8_t>(song.data, song.data + song.size);
}

}  // namespace

std::vector<GoldenCase> goldenCases() {
    struct Module {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::int64_t blocks;  // at every rate
    };
    const std::vector<std::uint8_t> intro = introSong();
    // The intro's song is 153.6 s long and loops to its first verse: 20,000 blocks at 44100 Hz
    // (400 s) cross the loop point twice.
    const std::vector<Module> modules = {
        {"stress", writeXm(stressModule()), 2500},
        {"every-effect-linear", writeXm(everyEffectModule(true)), 3000},
        {"every-effect-amiga", writeXm(everyEffectModule(false)), 3000},
        {"loop-edges", writeXm(loopEdgesModule()), 1500},
        {"short-loops", writeXm(shortLoopEdgesModule()), 1500},
    };
    std::vector<GoldenCase> cases;
    cases.push_back({"intro-44100", intro, 44100, 20000});
    cases.push_back({"intro-22050", intro, 22050, 4000});
    cases.push_back({"intro-8000", intro, 8000, 4000});
    for (const Module& module : modules) {
        for (std::int32_t rate : {44100, 22050, 8000}) {
            cases.push_back({std::string(module.name) + "-" + std::to_string(rate), module.bytes, rate, module.blocks});
        }
    }
    cases.push_back({"plain-44100", writeXm(plainModule()), 44100, 1500});
    cases.push_back({"amiga-44100", writeXm(amigaModule()), 44100, 1500});
    // Pattern headers longer than 9 bytes: the data begins where each header says it ends.
    cases.push_back({"pattern-header-44100", widenPatternHeaders(writeXm(plainModule()), 7), 44100, 1500});
    return cases;
}

// Plays through the shared liveOutput, so renders must run one after another. An empty string
// means failure, and the update tool then stops before it writes the file.
std::string renderHash(const GoldenCase& golden) {
    if (golden.module.empty()) return {};
    Song* song = loadSongFromBytes(golden.module);
    if (!song) return {};
    // prepareSong runs only once the output is open; a failure of either takes the same cleanup.
    if (!openOutput(golden.rate, 0) || !prepareSong(song)) {
        closeOutput();
        freeSong(song);
        return {};
    }
    Sha256 sha;
    // The ring holds the first blockCount blocks in order; each later block is rendered into
    // the slot fillBlock names and hashed from there.
    const std::int32_t blockFrames = liveOutput.player.blockFrames;
    for (std::int64_t b = 0; b < golden.blocks; ++b) {
        std::int32_t slot = static_cast<std::int32_t>(b);
        if (b >= liveOutput.blockCount) {
            // Read before fillBlock runs, while the index still names the slot about to be
            // written.
            slot = liveOutput.fillIndex;
            fillBlock();
        }
        // The offset counts 16-bit samples, two per frame, but the length counts bytes, four per
        // frame: with 160-frame blocks, slot 3 starts at sample 960 and 640 bytes are hashed.
        sha.update(liveOutput.ring + static_cast<std::size_t>(slot) * blockFrames * 2,
                   static_cast<std::size_t>(blockFrames) * 4);
    }
    // The song is stopped while the output is still open, and freed only after both are done with
    // it.
    stopSong(song);
    closeOutput();
    freeSong(song);
    return sha.finishHex();
}

std::vector<GoldenHash> parseGoldenHashes(const std::string& text) {
    std::vector<GoldenHash> hashes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        GoldenHash hash;
        // Fields split at whitespace, so a case name can't contain a space. A line with a missing
        // or non-numeric field is dropped without an error, and its case then fails the test as
        // having no committed hash.
        if (fields >> hash.name >> hash.rate >> hash.blocks >> hash.sha256) hashes.push_back(hash);
    }
    return hashes;
}

std::string formatGoldenHashes(const std::vector<GoldenHash>& hashes) {
    std::ostringstream out;
    // Each header line starts with '#', which parseGoldenHashes skips, so the written text reads
    // back as the same list.
    out << "# The engine's pinned output: SHA-256 of the 16-bit stereo render of each case from the\n"
           "# song's start. Rewritten only by `ninja duskwind_update_golden`, on purpose.\n"
           "# name rate blocks sha256\n";
    for (const GoldenHash& hash : hashes) {
        out << hash.name << ' ' << hash.rate << ' ' << hash.blocks << ' ' << hash.sha256 << '\n';
    }
    return out.str();
}

}  // namespace duskwind
