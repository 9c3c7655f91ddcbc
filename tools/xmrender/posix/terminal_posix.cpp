// The renderer's terminal test over POSIX.
#include <unistd.h>

#include "tools/xmrender/terminal.h"

bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }
