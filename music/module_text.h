// The one rule for the texts a module stores (its name, the tracker's name, instrument and sample
// names), shared by everything that hands them out or shows them: the stored bytes up to the
// first zero byte, trailing blanks dropped, and every byte outside printable ASCII (0x20..0x7E)
// shown as '?': control bytes and DEL must not reach a terminal, and a module does not say in
// which encoding its bytes of 0x80 and above are. The result is plain ASCII, so also UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace duskwind {

// Writes the text of the count stored bytes into out, which holds count + 1 chars, terminated.
// Returns its length.
std::size_t printableText(const std::uint8_t* bytes, std::size_t count, char* out);
// The same rule for bytes already in a string.
std::string printableText(const std::string& bytes);

}  // namespace duskwind
