// The texts a module stores, made printable by one rule.
#include "music/module_text.h"

#include <vector>

namespace duskwind {

std::size_t printableText(const std::uint8_t* bytes, std::size_t count, char* out) {
    // The zero is looked for before the blanks are dropped, so blanks just ahead of it count as
    // trailing too. With count 0 no byte is read and out becomes an empty text.
    std::size_t length = 0;
    while (length < count && bytes[length] != 0) ++length;
    while (length > 0 && bytes[length - 1] == ' ') --length;
    for (std::size_t k = 0; k < length; ++k) {
        const std::uint8_t byte = bytes[k];
        out[k] = byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '?';
    }
    out[length] = '\0';
    return length;
}

std::string printableText(const std::string& bytes) {
    // One char more than the string for the terminator, which even an empty string gets.
    std::vector<char> out(bytes.size() + 1);
    const std::size_t length =
        printableText(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out.data());
    return std::string(out.data(), length);
}

}  // namespace duskwind
