// Module signatures: the XM identification at the start, the MOD tag at byte 1080, "SCRM" at
// byte 44 and "IMPM" at the start, told apart by the tracker version field.
#include "tools/common/module_signature.h"

#include <cstring>

namespace duskwind {

namespace {

constexpr char xmIdentification[] = "Extended Module: ";
constexpr std::size_t modTagOffset = 1080;
constexpr std::size_t s3mTagOffset = 44;
// Byte 40 of an IT-style header is the version of the tracker that wrote it, 16 bits. The
// extended format that shares IT's "IMPM" tag is written with versions 0x0889 to 0x0FFF, a range
// no IT-writing tracker uses.
constexpr std::size_t trackerVersionOffset = 40;
constexpr unsigned mptmLowestVersion = 0x0889;
constexpr unsigned mptmHighestVersion = 0x0FFF;

bool tagAt(const std::uint8_t* bytes, std::size_t size, std::size_t offset, const char* tag) {
    const std::size_t length = std::strlen(tag);
    return size >= offset + length && std::memcmp(bytes + offset, tag, length) == 0;
}

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The tags of 4-byte MOD variants: the fixed ones of the common trackers, "xCHN" for 1 to 9
// channels, "xxCH" and "xxCN" for 10 to 99, and "TDZx".
bool isModTag(const std::uint8_t* tag) {
    static const char* const fixedTags[] = {"M.K.", "M!K!", "M&K!", "N.T.", "FLT4", "FLT8", "CD81", "OKTA", "OCTA"};
    for (const char* fixed : fixedTags) {
        if (std::memcmp(tag, fixed, 4) == 0) return true;
    }
    if (isDigit(tag[0]) && std::memcmp(tag + 1, "CHN", 3) == 0) return true;
    if (isDigit(tag[0]) && isDigit(tag[1]) && (std::memcmp(tag + 2, "CH", 2) == 0 || std::memcmp(tag + 2, "CN", 2) == 0)) {
        return true;
    }
    return std::memcmp(tag, "TDZ", 3) == 0 && isDigit(tag[3]);
}

}  // namespace

ModuleKind identifyModule(const std::uint8_t* bytes, std::size_t size) {
    if (tagAt(bytes, size, 0, xmIdentification)) return ModuleKind::xm;
    if (tagAt(bytes, size, 0, "IMPM")) {
        if (size < trackerVersionOffset + 2) return ModuleKind::it;
        const unsigned version = bytes[trackerVersionOffset] | (bytes[trackerVersionOffset + 1] << 8);
        return version >= mptmLowestVersion && version <= mptmHighestVersion ? ModuleKind::mptm : ModuleKind::it;
    }
    if (tagAt(bytes, size, s3mTagOffset, "SCRM")) return ModuleKind::s3m;
    if (size >= modTagOffset + 4 && isModTag(bytes + modTagOffset)) return ModuleKind::mod;
    return ModuleKind::unknown;
}

const char* moduleKindName(ModuleKind kind) {
    switch (kind) {
    case ModuleKind::xm: return "XM";
    case ModuleKind::mod: return "MOD";
    case ModuleKind::s3m: return "S3M";
    case ModuleKind::it: return "IT";
    case ModuleKind::mptm: return "MPTM";
    case ModuleKind::unknown: break;
    }
    return "unknown";
}

std::string notXmReason(const std::uint8_t* bytes, std::size_t size) {
    const ModuleKind kind = identifyModule(bytes, size);
    if (kind == ModuleKind::xm) return "";
    if (kind != ModuleKind::unknown) {
        return std::string(moduleKindName(kind)) + " module (only XM modules are read)";
    }
    if (size > 0 && size < xmHeaderBytes && std::memcmp(bytes, xmIdentification, size) == 0) {
        return "cut short: " + std::to_string(size) + " bytes, less than the 17-byte XM identification";
    }
    return "not an XM module: it does not begin with \"Extended Module: \"";
}

}  // namespace duskwind
