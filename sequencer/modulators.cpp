// STUB: replaced by the modulators.
#include "sequencer/modulators.h"
void stepEnvelope(Channel*, EnvelopeState*, const EnvelopePoint*, int, std::uint8_t, int, int, int, std::uint8_t) {}
void applyAutoVibrato(Channel*, const Instrument*) {}
void applyVibrato(Channel*) {}
void advanceVibratoPhase(Channel*) {}
void applyTremolo(Channel*) {}
void applyTonePortamento(Channel*) {}
void applyTremor(Channel*) {}
