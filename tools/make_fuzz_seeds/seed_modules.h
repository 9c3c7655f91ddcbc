// Writer-made modules that together reach every part of the loader: packed and unpacked
// cells, missing patterns, empty and full instruments, 8- and 16-bit samples with each loop
// kind, envelopes. The fuzzers start from them; the resource-backed load test embeds "full".
#pragma once

#include <string>
#include <vector>

#include "tools/xm_writer/xm_writer.h"

namespace duskwind {

struct SeedModule {
    std::string name;  // file name without ".xm"
    XmModule module;
};

std::vector<SeedModule> seedModules();

}  // namespace duskwind
