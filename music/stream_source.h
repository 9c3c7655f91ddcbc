// The pluggable stream layer the loader reads through: one process-wide set of five functions
// and thin wrappers that call them through an open StreamHandle. Main thread only.
#pragma once

#include <cstdint>

namespace duskwind {

// A stream name in the resource sense: a pointer to a text name, or a 16-bit integer identifier
// carried in the pointer's value (see resourceName). Sources decide which kinds they accept.
using StreamName = const char*;

inline StreamName resourceName(std::uint16_t id) {
    return reinterpret_cast<StreamName>(static_cast<std::uintptr_t>(id));
}
inline bool isIntegerName(StreamName name) {
    return reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF;
}

struct StreamSource {
    void* (*open)(StreamName name);                                    // null = failure
    void (*close)(void* source);
    std::uint32_t (*read)(void* destination, std::uint32_t count, void* source);
    void (*seek)(void* source, std::int32_t offset, int mode);          // 0 start, 1 current, 2 end
    std::int32_t (*tell)(void* source);
};

struct StreamHandle {
    std::uint8_t mode;       // opener's value; no meaning here
    void* source;            // what open returned
    std::int32_t userValue;  // opener's value; no meaning here
};

extern StreamSource streamSource;

// Installs all five, or clears all five when any one is missing: there is never a partial set.
void registerStreamSource(void* (*open)(StreamName), void (*close)(void*),
                          std::uint32_t (*read)(void*, std::uint32_t, void*),
                          void (*seek)(void*, std::int32_t, int), std::int32_t (*tell)(void*));
bool streamSourceComplete();

StreamHandle* streamOpen(StreamName name, int mode, std::int32_t userValue);
void streamClose(StreamHandle* handle);
std::uint32_t streamRead(void* destination, std::uint32_t count, StreamHandle* handle);
void streamSeek(StreamHandle* handle, std::int32_t offset, int mode);
std::int32_t streamTell(StreamHandle* handle);

}  // namespace duskwind
