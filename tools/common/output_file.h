// Where a tool's rendered output goes, made safe for what the user already has.
//   - A new file is written beside its path and appears there only when complete, and never
//     over a file that appeared meanwhile unless forced.
//   - An existing regular file is refused unless forced; forced, it is replaced at once by a
//     complete file (written beside it, then renamed over it) that keeps its mode. Forced, the
//     finished file replaces whatever file is at the path by then.
//   - The partial file is named after the target: TARGET.XXXXXX.partial, or, where that name
//     would be too long for the folder, the target's name cut short to leave room for the
//     suffix (it only has to be unique in the folder, which the random part sees to).
//   - A symbolic link is followed: its target is treated as if named, and the link stays.
//   - A character device (/dev/null) or a FIFO is written through, never replaced; a terminal,
//     a block device, a socket and a directory are refused.
//   - "-" is standard output (refused when it is a terminal).
//   - A writer that must seek back (a muxer completing its index) gets a spool when the output
//     is a pipe: an unnamed temporary file in TMPDIR copied to the pipe at commit; a failure of
//     the spool names TMPDIR, not the pipe.
//   - SIGINT, SIGTERM and SIGHUP while a partial file exists remove it; the tool then dies by the
//     signal, so its caller sees 128 + the signal's number (130, 143, 129). A signal ignored
//     when the tool started (nohup, a background job of a script) stays ignored.
// Every refusal is decided before anything is rendered and names its reason. One output at a
// time per process; main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace duskwind {

enum class OutputKind { newFile, replacedFile, standardOutput, device, fifo };

struct OutputRequest {
    bool force = false;        // an existing regular file may be replaced
    bool seekable = false;     // the writer seeks back, so a pipe gets a spool
    bool regularOnly = false;  // only a regular file will do: a device or FIFO is refused unopened
};

struct OutputFile {
    std::string path;         // as named; "-" is standard output
    std::string target;       // the file written in the end, symbolic links followed
    std::string partialPath;  // where a new or replacing file grows until commit; empty otherwise
    OutputKind kind = OutputKind::newFile;
    int descriptor = -1;      // where writes go: the partial file, device, FIFO, standard output or spool
    int destination = -1;     // with a spool: the pipe the spool is copied to at commit
    std::int64_t base = 0;    // the descriptor's offset when opened; positions count from there
    std::int64_t position = 0;
    std::int64_t length = 0;  // the furthest position written
    bool seekable = false;
    bool forced = false;      // the finished file replaces whatever is at the target by then
    std::string spoolFolder;  // with a spool: the folder it was made in
    std::string failure;      // the system's reason for the last write or seek that failed
};

// Decides what the path names and opens it; false with the reason (without the path) when the
// output cannot or must not be written.
bool openOutput(const char* path, const OutputRequest& request, OutputFile* file, std::string* reason);
// Writes all bytes; false with file->failure set when the system refused.
bool writeOutput(OutputFile* file, const void* bytes, std::size_t count);
// Moves to a position counted from where the output began. Moving to the current position
// always works; elsewhere it fails on an output that cannot seek.
bool seekOutput(OutputFile* file, std::int64_t position);
// Completes the output: copies a spool, flushes and closes, and renames a partial file into
// place. On failure the partial file is removed and nothing is left at the path.
bool commitOutput(OutputFile* file, std::string* reason);
// Whether this build spools for a writer that seeks on an output that cannot.
bool outputSpools();
// Whether the path names what is written through rather than a file: standard output ("-"), a
// character device or a FIFO, links followed. Nothing is opened.
bool outputIsStream(const char* path);
// Gives up: closes and removes a partial file. What already went into a device, FIFO or
// standard output stays there.
void abandonOutput(OutputFile* file);

}  // namespace duskwind
