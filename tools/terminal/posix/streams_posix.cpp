// Whether the standard streams are terminals, over isatty; mingw's runtime has it too.
#include <unistd.h>

#include "tools/terminal/terminal.h"

namespace duskwind {

bool stdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool stdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace duskwind
