// Where each module of a render goes: the one output named, a file in a folder, a name made
// from a pattern with {name}, or a file beside each module; and the format of each. Decided
// for the whole batch before anything is rendered, so that a mistake in the command line costs
// no render. Portable; main thread.
#pragma once

#include <string>
#include <vector>

#include "tools/common/audio_writer.h"

namespace duskwind {

struct RenderTarget {
    std::string module;
    std::string output;
    AudioFormat format = AudioFormat::wav;
};

// The form of -o: absent (beside each module), "-" (standard output, one module only), a
// pattern holding "{name}" (the module's file name without its extension), a folder (one that
// exists, or any path ending in a slash), or one file (one module only).
// formatOption is --format (null when not given); isStream tells whether a path names what is
// written through (standard output, a device, a FIFO). False with the reason, a usage error,
// when the outputs cannot be worked out: two modules would go to one file, a folder that does
// not exist, an extension that names no format with no --format.
bool planTargets(const std::vector<std::string>& modules, const char* outputOption, const char* formatOption,
                 bool (*isStream)(const char* path), std::vector<RenderTarget>* targets, std::string* reason);

// The module's file name without its folder and its last extension: "songs/walk.xm" -> "walk".
std::string moduleStem(const std::string& path);

}  // namespace duskwind
