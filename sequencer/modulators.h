// Envelopes with sustain and loops, fade-out and the per-channel modulators. Each reads and writes
// only the channel and the instrument's read-only data and records changes as pending bits.
#pragma once

#include <cstdint>

#include "music/song.h"
#include "sequencer/channel.h"

namespace duskwind {

void stepEnvelope(Channel* channel, EnvelopeState* state, const EnvelopePoint* points, int pointCount,
                  std::uint8_t flags, int sustainPoint, int loopStartPoint, int loopEndPoint,
                  std::uint8_t pendingBit);
// Starts the envelope's segment from point k to point k + 1: the level of point k, the change per
// tick towards point k + 1 and the next point. Levels are held to the 16.16 range, so a point
// value a file may store far beyond 64 cannot overflow them. Reads points k and k + 1.
void startEnvelopeSegment(EnvelopeState* state, const EnvelopePoint* points, int k);
void applyAutoVibrato(Channel* channel, const Instrument* instrument);
void applyVibrato(Channel* channel);
void advanceVibratoPhase(Channel* channel);
void applyTremolo(Channel* channel);
void applyTonePortamento(Channel* channel);
void applyTremor(Channel* channel);

}  // namespace duskwind
