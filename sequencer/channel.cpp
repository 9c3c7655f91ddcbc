// STUB: replaced by the channel table.
#include "sequencer/channel.h"
Channel channels[channelTableSize];
void triggerInstrument(Channel*, const Sample*) {}
