// Writer-made modules whose lengths are known from their rows, for the tools' tests: every one
// plays 4 channels of tones from its first frame at speed 6 and 125 BPM (882 frames a tick at
// 44100 Hz), in patterns of 16 rows unless said otherwise.
#pragma once

#include <string>
#include <vector>

#include "tools/xm_writer/xm_writer.h"

namespace duskwind {

constexpr long long toolModuleTickFrames = 882;
constexpr long long toolModuleRowFrames = 6 * toolModuleTickFrames;

// Orders {0, 1, 2}, restart at 1: one pass is 48 rows, each later pass 32.
XmModule restartModule();
// Orders {0, 1, 2, 3}, B01 on row 7 of order 2: one pass is 40 rows, each later pass 24.
XmModule backwardJumpModule();
// Orders {0, 1}, restart at 0: the song simply ends; one pass is 32 rows.
XmModule endingModule();
// One pattern of 256 rows at speed 31 and 32 BPM (2.4 s a row), played at 256 orders: it does not
// jump back within 24 hours.
XmModule endlessModule();
// E commands (EC2 twice, E61 once), a key off with a tick (K03) and an effect with no XM meaning
// (Y), over orders {0, 1}.
XmModule effectsModule();
// Eight orders of 32 rows (4.4 s each), each with its own chord, so that a seek is plain to hear.
XmModule seekModule();

struct NamedModule {
    std::string name;  // file name
    XmModule module;
};
// All of the above, by file name.
std::vector<NamedModule> toolModules();

}  // namespace duskwind
