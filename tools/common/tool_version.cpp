// The project's version, handed in by the build as DUSKWIND_VERSION.
#include "tools/common/tool_version.h"

namespace duskwind {

const char* toolVersion() { return DUSKWIND_VERSION; }

void printVersion(std::FILE* to, const char* tool) { std::fprintf(to, "%s (Duskwind) %s\n", tool, toolVersion()); }

}  // namespace duskwind
