// The stream registry: the one process-wide set of five source functions and the wrappers the
// loader reads through. Main thread only.
#include "music/stream_source.h"

#include <cstdlib>

namespace duskwind {

StreamSource streamSource{};

void registerStreamSource(void* (*open)(StreamName), void (*close)(void*),
                          std::uint32_t (*read)(void*, std::uint32_t, void*),
                          void (*seek)(void*, std::int32_t, int), std::int32_t (*tell)(void*)) {
    if (open && close && read && seek && tell) {
        streamSource = {open, close, read, seek, tell};
    } else {
        streamSource = {};
    }
}

bool streamSourceComplete() {
    return streamSource.open && streamSource.close && streamSource.read && streamSource.seek &&
           streamSource.tell;
}

// With no source installed the open fails like a missing resource: the callers know only a
// handle or null, and no member is ever called through a null pointer.
StreamHandle* streamOpen(StreamName name, int mode, std::int32_t userValue) {
    if (!streamSourceComplete()) return nullptr;
    auto* handle = static_cast<StreamHandle*>(std::calloc(1, sizeof(StreamHandle)));
    if (!handle) return nullptr;
    handle->mode = static_cast<std::uint8_t>(mode);
    handle->userValue = userValue;
    handle->source = streamSource.open(name);
    if (!handle->source) {
        std::free(handle);
        return nullptr;
    }
    return handle;
}

// A handle only exists while a complete source is installed, but the source may be cleared
// while a stream is open; the wrappers then act as on a stream at its end.
void streamClose(StreamHandle* handle) {
    if (!handle) return;
    if (streamSource.close) streamSource.close(handle->source);
    std::free(handle);
}

std::uint32_t streamRead(void* destination, std::uint32_t count, StreamHandle* handle) {
    if (!handle || !streamSource.read) return 0;
    return streamSource.read(destination, count, handle->source);
}

void streamSeek(StreamHandle* handle, std::int32_t offset, int mode) {
    if (!handle || !streamSource.seek) return;
    streamSource.seek(handle->source, offset, mode);
}

std::int32_t streamTell(StreamHandle* handle) {
    if (!handle || !streamSource.tell) return 0;
    return streamSource.tell(handle->source);
}

}  // namespace duskwind
