// libFuzzer target: the tools' walk over a module file for each sample's stored depth
// (storedSampleBits), on any bytes and any instrument count up to the format's. Each read must
// stay inside the bytes; any crash or sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/common/loaded_module.h"

using namespace duskwind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    // The instrument count as the header states it (the loader bounds it by the same field).
    const int instruments = size >= 74 ? data[72] | data[73] << 8 : 0;
    const std::vector<std::vector<int>> bits = storedSampleBits(bytes, instruments);
    for (const auto& instrument : bits) {
        for (int depth : instrument) {
            if (depth != 0 && depth != 8 && depth != 16) __builtin_trap();
        }
    }
    return 0;
}
