// SHA-256 of a byte stream, for the golden renders: a hash pins a whole render in one line that
// a reviewer can compare by eye and that changes with any single bit of the output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace duskwind {

class Sha256 {
public:
    Sha256();
    void update(const void* bytes, std::size_t count);
    // The digest as 64 lower-case hex digits; the hash cannot be updated afterwards.
    std::string finishHex();

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t totalBytes_ = 0;
};

}  // namespace duskwind
