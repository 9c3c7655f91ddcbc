// STUB: replaced by the stream layer's implementation.
#include "music/stream_source.h"
StreamSource streamSource{};
void registerStreamSource(void* (*)(StreamName), void (*)(void*), std::uint32_t (*)(void*, std::uint32_t, void*),
                          void (*)(void*, std::int32_t, int), std::int32_t (*)(void*)) {}
bool streamSourceComplete() { return false; }
StreamHandle* streamOpen(StreamName, int, std::int32_t) { return nullptr; }
void streamClose(StreamHandle*) {}
std::uint32_t streamRead(void*, std::uint32_t, StreamHandle*) { return 0; }
void streamSeek(StreamHandle*, std::int32_t, int) {}
std::int32_t streamTell(StreamHandle*) { return 0; }
