// The platform half of reading a module file: opening it without blocking, judging what it is
// from the open file (anything but a regular file is refused with what it is), and reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace duskwind {

struct ModuleFileHandle;

// The open file and its size, or null with the reason.
ModuleFileHandle* openModuleFile(const char* path, std::uint64_t* size, std::string* reason);
// Reads until count bytes arrived or the file ended; false with the system's reason on an error.
bool readModuleBytes(ModuleFileHandle* file, std::uint8_t* into, std::size_t count, std::size_t* got,
                     std::string* reason);
void closeModuleFile(ModuleFileHandle* file);

}  // namespace duskwind
