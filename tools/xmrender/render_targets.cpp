// The outputs of a batch, worked out from -o, --format and the modules' names.
#include "tools/xmrender/render_targets.h"

#include <filesystem>
#include <map>
#include <system_error>

namespace duskwind {

namespace {

const char* extensionOf(AudioFormat format) { return format == AudioFormat::flac ? ".flac" : ".wav"; }

bool endsWithSlash(const std::string& path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// The error_code overload keeps a missing or unreadable path from throwing; it simply counts as no
// folder.
bool isFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// Only a dot inside the last path component counts: in "songs.old/walk" the name starts at 10 and
// the dot is at 5, so the path comes back whole.
std::string withoutExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A name that starts with its only dot (".xm") keeps it: it has no extension to drop.
    if (dot == std::string::npos || dot <= nameStart) return path;
    return path.substr(0, dot);
}

// The search resumes after the inserted text, so a module whose own name holds "{name}" is not
// expanded again without end. The text to replace must not be empty.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Returns false every time, so that a caller can store the reason and fail in one return
// statement.
bool refuse(std::string* reason, const std::string& text) {
    *reason = text;
    return false;
}

}  // namespace

std::string moduleStem(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return withoutExtension(slash == std::string::npos ? path : path.substr(slash + 1));
}

// Settles the form of -o once, then builds and checks one path per module, in the order given.
// After a false return, targets may hold the modules handled before the failure, so use it only on
// true.
bool planTargets(const std::vector<std::string>& modules, const char* outputOption, const char* formatOption,
                 bool (*isStream)(const char* path), std::vector<RenderTarget>* targets, std::string* reason) {
    targets->clear();
    AudioFormat given = AudioFormat::wav;
    if (formatOption != nullptr && !chooseAudioFormat(formatOption, "-", true, &given, reason)) return false;
    const std::string output = outputOption != nullptr ? outputOption : "";
    const bool several = modules.size() > 1;
    enum class Form { beside, standardOutput, pattern, folder, file } form = Form::file;
    // The order of these tests matters: an output holding "{name}" is a pattern even when it ends
    // in a slash, and only what matches nothing stays a single file.
    if (outputOption == nullptr) {
        form = Form::beside;
    } else if (output == "-") {
        form = Form::standardOutput;
    } else if (output.find("{name}") != std::string::npos) {
        form = Form::pattern;
    } else if (endsWithSlash(output) || isFolder(output)) {
        if (!isFolder(output)) return refuse(reason, output + ": no such folder (a path ending in / names a folder)");
        form = Form::folder;
    }
    if (several && (form == Form::standardOutput || form == Form::file)) {
        return refuse(reason, "several modules go to a folder (-o DIR/), a pattern (-o '{name}.flac') or beside "
                              "each module (no -o), not to " + (form == Form::file ? output : "standard output"));
    }
    std::map<std::string, std::string> taken;  // output -> the module that goes there
    for (const std::string& module : modules) {
        RenderTarget target;
        target.module = module;
        std::string path;
        bool formatByName = false;  // the output's name was made here, so it carries the format
        switch (form) {
        case Form::beside: path = withoutExtension(module); formatByName = true; break;
        case Form::standardOutput: path = "-"; break;
        case Form::pattern: path = replaceAll(output, "{name}", moduleStem(module)); break;
        case Form::folder:
            // With -o out, "songs/walk.xm" becomes "out/walk" here and gains its extension below.
            path = output + (endsWithSlash(output) ? "" : "/") + moduleStem(module);
            formatByName = true;
            break;
        case Form::file: path = output; break;
        }
        if (formatByName) {
            // The extension is appended, not swapped, because the module's own is already gone:
            // "walk.v2.xm" gives "walk.v2", then "walk.v2.wav".
            target.format = given;
            path += extensionOf(given);
        } else if (!chooseAudioFormat(formatOption, path, isStream(path.c_str()), &target.format, reason)) {
            return false;
        }
        target.output = path;
        // A render never goes over its own module (a module named song.wav, rendered beside itself).
        std::error_code same;
        // Equal text is caught first; equivalent() then finds the same file under another spelling
        // or through a link. When the output does not exist yet, it reports through the error code
        // and yields false, so the render goes ahead.
        if (path == module || std::filesystem::equivalent(path, module, same)) {
            return refuse(reason, module + " would be written over by its own render; give -o");
        }
        // Two modules of one name in two folders would overwrite each other's render.
        const auto [at, fresh] = taken.emplace(path, module);
        // A failed emplace leaves the earlier entry in place, so at->second names the module that
        // claimed the path first. A module listed twice can be refused here too.
        if (!fresh) return refuse(reason, at->second + " and " + module + " would both be written to " + path);
        targets->push_back(target);
    }
    return true;
}

}  // namespace duskwind
