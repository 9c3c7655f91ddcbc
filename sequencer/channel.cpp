// The instrument trigger: what a cell with an instrument resets on its channel.
#include "sequencer/channel.h"

#include <algorithm>

namespace duskwind {

namespace {

constexpr std::int32_t fullFadeout = 65536;
constexpr std::int32_t neutralPanningEnvelope = 32;
constexpr std::int32_t fullVolumeEnvelope = 64;
constexpr std::int32_t maximumVolume = 64;

// The level is left alone: the first envelope step at point 0 sets it.
void restartEnvelope(EnvelopeState& state, std::int32_t value) {
    state.value = value;
    state.point = 0;
    state.time = 0;
    state.step = 0;
    state.finished = 0;
}

}  // namespace

void triggerInstrument(Channel* channel, const Sample* sample) {
    if (!sample) sample = &silentSample;
    // A sample's stored default volume may exceed 64; the channel volume never does.
    channel->volume = std::min<std::int32_t>(sample->volume, maximumVolume);
    channel->panning = sample->panning;
    restartEnvelope(channel->volumeEnvelopeState, fullVolumeEnvelope);
    restartEnvelope(channel->panningEnvelopeState, neutralPanningEnvelope);
    channel->keyOff = 0;
    channel->fadeoutLevel = fullFadeout;
    channel->autoVibratoPhase = 0;
    channel->autoVibratoRamp = 0;
    channel->vibratoPhase = 0;
    channel->tremoloPhase = 0;
    channel->tremorCount = 0;
    channel->pending |= pendVolume | pendPanning;
}

}  // namespace duskwind
