// The output file that appears only when it is complete: written as a temporary file in the
// same folder, renamed onto its path at the end, removed on any failure. An existing file at
// the path is replaced only when the caller allows it, and then only by a complete capture.
#pragma once

#include <string>

struct PendingOutput {
    std::string path;      // where the finished file goes
    std::string tempPath;  // where it is written meanwhile; empty once renamed or removed
    bool replace = false;
};

// Refuses a path that names a folder or something other than a file, or an existing file when
// replace is false; false with the reason.
bool checkOutputPath(const std::string& path, bool replace, std::string* error);
// Creates the temporary file beside path (so the final rename stays on one file system).
bool createPendingOutput(PendingOutput* output, const std::string& path, bool replace, std::string* error);
// Renames the temporary file onto the path; without replace, a file that appeared at the path
// meanwhile is kept and the capture removed.
bool commitPendingOutput(PendingOutput* output, std::string* error);
// Removes the temporary file, if any; harmless to repeat.
void abandonPendingOutput(PendingOutput* output);
