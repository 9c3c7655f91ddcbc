// What a file's first bytes say it holds: an XM module, or a module of another format known by
// its signature, so that a refusal can name what the file looks like. Portable; outside input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace duskwind {

enum class ModuleKind { xm, mod, s3m, it, mptm, unknown };

// The XM identification every XM module begins with.
constexpr std::size_t xmHeaderBytes = 17;
// Enough of a file for every signature below: the MOD tag ends at byte 1084.
constexpr std::size_t signatureBytes = 1084;

// Looks at most signatureBytes of the file's start; fewer may be given.
ModuleKind identifyModule(const std::uint8_t* bytes, std::size_t size);
const char* moduleKindName(ModuleKind kind);
// Empty for an XM module; otherwise why the bytes are refused, naming the format they look like.
std::string notXmReason(const std::uint8_t* bytes, std::size_t size);

}  // namespace duskwind
