// Whether the renderer's progress bar has a terminal to go to. One backend per build (POSIX now).
#pragma once

bool stderrIsTerminal();
