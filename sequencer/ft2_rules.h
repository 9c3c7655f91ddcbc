// The sequencer's rules for modules written in FT2 (PlayMode::ft2): the row's first tick and the
// later ones, with every E sub-command, FT2's key off, portamento, retrigger, tremor, envelope and
// panning rules, and the row flow (breaks, pattern loops and pattern delays). The tick driver
// calls these in place of the default rules; the voice update turns their state into the voice.
#pragma once

#include "sequencer/player.h"

namespace duskwind {

// The row's first tick: every channel's cell, then the position the song goes to after the row
// (in Song::nextOrder and nextRow) and the extra ticks a pattern delay adds (Song::patternDelay).
// Running dry, only what moves the position is done.
void processRowFt2(Player& player);
// A later tick of the row, a pattern delay's repeats included.
void processTickFt2(Player& player);

}  // namespace duskwind
