// What the peer benchmark asks of the operating system: running this program again as a child
// and collecting what it prints, the peak resident memory of the running program, and the
// machine's load.
#pragma once

#include <string>
#include <vector>

namespace duskwind {

struct ChildResult {
    bool exited = false;  // ran and exited normally
    int exitCode = -1;
    std::string output;   // everything it wrote to its standard output
};

// The path of the running program, to start it again; empty when unknown.
std::string ownProgramPath();
// Runs program with the arguments (not through a shell) and waits for it to end.
ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments);
// The high-water mark of this process's resident memory since its program started, in KiB (the
// memory it had before its exec is not counted); -1 when unknown.
long peakResidentKib();
// The load averages over 1, 5 and 15 minutes as the system reports them; empty when unknown.
std::string machineLoad();

}  // namespace duskwind
