// Module signatures: the XM identification, the MOD tags at byte 1080 with their variants, S3M
// at byte 44, IT and MPTM by the tracker version after "IMPM", and starts too short for them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/module_signature.h"

using namespace duskwind;

namespace {

// The tests build byte images in memory and pass them with their size to identifyModule and
// notXmReason. fileWith puts a tag at an offset in a field of spaces, and impulseFile adds a
// tracker version to such an image. The first test pins the kind found for each image, near misses
// included; the second pins the wording, where an empty reason means the start is that of an XM
// module.
std::vector<std::uint8_t> fileWith(std::size_t offset, const std::string& tag, std::size_t size = signatureBytes) {
    std::vector<std::uint8_t> bytes(size, ' ');
    for (std::size_t i = 0; i < tag.size() && offset + i < size; ++i) bytes[offset + i] = static_cast<std::uint8_t>(tag[i]);
    return bytes;
}

// The version is stored low byte first: 0x0889 puts 0x89 at byte 40 and 0x08 at byte 41. The cases
// expect 0x0889 and 0x0FFF to be MPTM, but 0x0214 and 0x5131 to be IT.
std::vector<std::uint8_t> impulseFile(unsigned trackerVersion) {
    std::vector<std::uint8_t> bytes = fileWith(0, "IMPM", 192);
    bytes[40] = static_cast<std::uint8_t>(trackerVersion);
    bytes[41] = static_cast<std::uint8_t>(trackerVersion >> 8);
    return bytes;
}

TEST(ModuleSignature, NamesEachFormatByItsTag) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        ModuleKind kind;
    };
    // The sizes matter as much as the tags. 17 bytes are just the XM identification, 4 bytes of
    // "IMPM" end before the version and still count as IT, and 1083 bytes cut "M.K." to its first
    // three characters.
    const std::vector<Case> cases = {
        {fileWith(0, "Extended Module: Dusk"), ModuleKind::xm},
        {fileWith(0, "Extended Module: ", 17), ModuleKind::xm},
        {fileWith(1080, "M.K."), ModuleKind::mod},
        {fileWith(1080, "M!K!"), ModuleKind::mod},
        {fileWith(1080, "FLT8"), ModuleKind::mod},
        {fileWith(1080, "6CHN"), ModuleKind::mod},
        {fileWith(1080, "16CH"), ModuleKind::mod},
        {fileWith(1080, "32CN"), ModuleKind::mod},
        {fileWith(1080, "CD81"), ModuleKind::mod},
        {fileWith(1080, "TDZ3"), ModuleKind::mod},
        {fileWith(44, "SCRM"), ModuleKind::s3m},
        {impulseFile(0x0214), ModuleKind::it},
        {impulseFile(0x5131), ModuleKind::it},
        {impulseFile(0x0889), ModuleKind::mptm},
        {impulseFile(0x0FFF), ModuleKind::mptm},
        {fileWith(0, "IMPM", 4), ModuleKind::it},
        // Near misses are nothing known.
        {fileWith(0, "Extended module: "), ModuleKind::unknown},
        {fileWith(1080, "M.K"), ModuleKind::unknown},
        {fileWith(1080, "XCHN"), ModuleKind::unknown},
        {fileWith(1080, "M.K.", 1083), ModuleKind::unknown},
        {fileWith(45, "SCRM"), ModuleKind::unknown},
        {{}, ModuleKind::unknown},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The empty case passes size 0 with a pointer that may be null, so the size has to be
        // looked at before any byte is read.
        EXPECT_EQ(identifyModule(cases[i].bytes.data(), cases[i].bytes.size()), cases[i].kind) << "case " << i;
    }
}

TEST(ModuleSignature, ReasonsSayWhatTheFileLooksLike) {
    const auto reasonFor = [](const std::vector<std::uint8_t>& bytes) { return notXmReason(bytes.data(), bytes.size()); };
    EXPECT_EQ(reasonFor(fileWith(0, "Extended Module: Dusk")), "");
    EXPECT_EQ(reasonFor(fileWith(1080, "M.K.")), "MOD module (only XM modules are read)");
    EXPECT_EQ(reasonFor(fileWith(44, "SCRM")), "S3M module (only XM modules are read)");
    EXPECT_EQ(reasonFor(impulseFile(0x0214)), "IT module (only XM modules are read)");
    EXPECT_EQ(reasonFor(impulseFile(0x0889)), "MPTM module (only XM modules are read)");
    EXPECT_EQ(reasonFor(fileWith(0, "Extended Mod", 12)),
              "cut short: 12 bytes, less than the 17-byte XM identification");
    EXPECT_EQ(reasonFor(fileWith(0, "just some text")), "not an XM module: it does not begin with \"Extended Module: \"");
    // A short start is "cut short" as long as its bytes agree with the identification. "Ext"
    // agrees; "Exz" differs at its third byte, so it is no XM module although it too has 3 bytes.
    EXPECT_EQ(reasonFor(fileWith(0, "Ext", 3)).substr(0, 9), "cut short");
    EXPECT_EQ(reasonFor(fileWith(0, "Exz", 3)).substr(0, 13), "not an XM mod");
}

}  // namespace
