// The resource-backed stream source: serves a raw-data resource embedded in the executable
// through the shared memory state. Main thread only.
#include "music/memory_source.h"
#include "resources/resource_table.h"

namespace duskwind {

namespace {

// The resource found by the last open; embedded data stays mapped for the life of the process.
ResourceData resourceHandle{};

}  // namespace

void* resourceOpen(StreamName name) {
    // Resources are found by integer identifier only; a text name finds nothing.
    resourceHandle = name && isIntegerName(name)
                         ? findResource(resourceTypeRawData, static_cast<int>(reinterpret_cast<std::uintptr_t>(name)))
                         : ResourceData{nullptr, 0};
    memoryData = resourceHandle.data;
    memorySize = resourceHandle.data ? resourceHandle.size : 0;
    memoryPosition = 0;
    return const_cast<std::uint8_t*>(memoryData);
}

void resourceClose(void*) {}

}  // namespace duskwind
