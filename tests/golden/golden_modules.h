// Writer-made modules that the golden renders pin, chosen so that together with the renderer's
// stress, plain and Amiga modules they reach every effect and volume-column kind, both frequency
// tables, every loop kind, 8- and 16-bit samples, envelopes with sustain and loops, fade-out and
// every auto-vibrato waveform.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/xm_writer/xm_writer.h"

namespace duskwind {

// Eight channels cycling through every effect number (0..35, E with each sub-command) and every
// volume-column kind, with notes, key offs and instruments the module lacks; jumps backward and
// breaks. linear picks the frequency table.
XmModule everyEffectModule(bool linear);
// Four channels of loop edge cases: loops of one frame, loops starting at frame 0, ping-pong
// turns, steps longer than the loop, very low notes, offsets past the end, 8- and 16-bit data.
XmModule loopEdgesModule();
// Eight channels on short loops: forward and ping-pong loops of 1, 2, 3, 7, 64 and 255 frames in
// 8- and 16-bit data, with frames after each loop end that differ from its start, played at steps
// far below and above a frame per frame, entered by sample offset, with gains, pitch and panning
// that change (and so ramp) while the voices run inside the loops.
XmModule shortLoopEdgesModule();
// The bytes of a module with every pattern header extra bytes longer than the usual 9, its stated
// length saying so: a reader that honours the length plays the same song.
std::vector<std::uint8_t> widenPatternHeaders(const std::vector<std::uint8_t>& bytes, std::uint32_t extra);

}  // namespace duskwind
