// STUB: replaced by the POSIX whole-file read.
#include "music/platform_file.h"
FileBlock readWholeFile(const char*) { return {nullptr, 0}; }
void releaseFileBlock(std::uint8_t*) {}
