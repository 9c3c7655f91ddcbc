// Writer-made modules for rendering: a 32-channel stress module that keeps every voice busy with
// notes, envelopes and effects, and two ordinary ones. The renderer's tests, its benchmark and
// the render fuzzer's seeds use them.
#pragma once

#include "tools/xm_writer/xm_writer.h"

namespace duskwind {

// 32 channels, 4 patterns of 64 rows: notes on every channel every few rows, looping and
// ping-pong samples, volume and panning envelopes, auto-vibrato and the continuing effects.
XmModule stressModule();
// 4 channels in the linear table: a short tune with speed and tempo changes and a pattern break.
XmModule plainModule();
// 8 channels in the Amiga table: arpeggios, portamentos and a position jump back to order 1.
XmModule amigaModule();

}  // namespace duskwind
