// The intro's song, composed and synthesised in code: every sample, instrument and pattern, and
// the module written as a standard XM file.
#pragma once

#include <string>
#include <vector>

#include "tools/xm_writer/xm_writer.h"

namespace duskwind {

// Instrument numbers as the patterns use them (1-based, as in a cell).
enum IntroInstrument {
    kickInstrument = 1,
    snareInstrument,
    hatInstrument,
    cymbalInstrument,
    bassInstrument,
    padInstrument,
    leadInstrument,
    chipInstrument,
    bellInstrument,
    tomInstrument,
    windInstrument,
};

// All eleven instruments, samples synthesised from fixed seeds.
std::vector<XmInstrument> synthesiseIntroInstruments();
// The whole module: the instruments and the arrangement, looping to its restart position.
XmModule composeIntroSong();
// Writes the module's bytes to the path; false, with a message on stderr, when it cannot.
bool writeIntroSong(const std::string& path);

}  // namespace duskwind
