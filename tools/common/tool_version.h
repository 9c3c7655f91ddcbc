// The version the tools report: the project's version, set once in the top-level CMakeLists.txt.
#pragma once

#include <cstdio>

namespace duskwind {

const char* toolVersion();
// "TOOL (Duskwind) VERSION" and a newline.
void printVersion(std::FILE* to, const char* tool);

}  // namespace duskwind
