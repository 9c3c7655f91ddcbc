// Writer-made modules that load the mixer the way its slow cases do: many short forward loops,
// many short ping-pong loops, gains that change on every tick, many silent voices, and 32 busy
// channels. Each is a short, plausible piece (chords, melody, bass, drums at real pitches) built
// in code, so every build writes the same bytes. The peer benchmark renders them.
#pragma once

#include <string>
#include <vector>

#include "tools/xm_writer/xm_writer.h"

namespace duskwind {

struct StressModule {
    std::string name;     // short, for tables and the command line
    std::string targets;  // what the module makes the mixer do
    XmModule (*build)();
};

// 24 channels of chip instruments whose loops are one cycle long (32 or 64 frames), with
// envelopes, tremolo, arpeggios and volume slides: a loop boundary every 50 to 700 output frames
// on every voice, inside the gain ramps that the boundaries split.
XmModule shortLoopsModule();
// The same piece with one-cycle ping-pong loops: as many boundaries, each one a mirror.
XmModule pingPongLoopsModule();
// 24 channels of long-looped tones under volume slides, tremolo, tremor, vibrato, panning slides
// and looping panning envelopes: new target gains on every tick, few loop boundaries.
XmModule gainRampsModule();
// 32 channels of which 8 are heard: muted layers that play notes at volume 0, notes keyed off
// without an envelope and envelopes that end at 0 without fade-out, all on looping samples.
XmModule silentVoicesModule();
// 32 channels busy at once: drums, bass, a string section, lead and echoes, arpeggios, brass.
XmModule busyChannelsModule();

// The five, in the order above.
std::vector<StressModule> stressModules();

}  // namespace duskwind
