// The order in which a module file is judged: what it is and its size before any read, the XM
// identification before the rest, and what it looks like when it is no XM module.
#include "tools/common/module_file.h"

#include <cstring>
#include <new>

#include "tools/common/module_file_platform.h"
#include "tools/common/module_signature.h"

namespace duskwind {

namespace {

bool refuse(std::string* reason, const std::string& text) {
    *reason = text;
    return false;
}

bool readAll(ModuleFileHandle* file, std::uint64_t size, std::vector<std::uint8_t>* bytes, std::string* reason) {
    if (size == 0) return refuse(reason, "empty file");
    if (size > maxModuleBytes) {
        return refuse(reason, "too large: " + std::to_string(size) + " bytes, more than the " +
                                  std::to_string(maxModuleBytes) + " a module may have");
    }
    // The identification first: a file that is no XM module costs one small read, and what
    // else it might be needs no more than signatureBytes.
    std::uint8_t start[signatureBytes];
    std::size_t got = 0;
    if (!readModuleBytes(file, start, xmHeaderBytes, &got, reason)) return false;
    if (std::string notXm = notXmReason(start, got); !notXm.empty()) {
        std::size_t more = 0;
        if (got == xmHeaderBytes && readModuleBytes(file, start + got, signatureBytes - got, &more, reason)) {
            notXm = notXmReason(start, got + more);
        }
        return refuse(reason, notXm);
    }
    try {
        bytes->resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return refuse(reason, "not enough memory to read its " + std::to_string(size) + " bytes");
    }
    std::memcpy(bytes->data(), start, got);
    std::size_t rest = 0;
    if (!readModuleBytes(file, bytes->data() + got, bytes->size() - got, &rest, reason)) return false;
    if (got + rest != size) {
        return refuse(reason, "changed while it was read: " + std::to_string(got + rest) + " of " +
                                  std::to_string(size) + " bytes arrived");
    }
    return true;
}

}  // namespace

bool readModuleFile(const char* path, std::vector<std::uint8_t>* bytes, std::string* reason) {
    bytes->clear();
    std::uint64_t size = 0;
    ModuleFileHandle* file = openModuleFile(path, &size, reason);
    if (file == nullptr) return false;
    const bool ok = readAll(file, size, bytes, reason);
    closeModuleFile(file);
    if (!ok) bytes->clear();
    return ok;
}

}  // namespace duskwind
