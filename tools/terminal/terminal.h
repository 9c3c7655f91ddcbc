// The terminal and signal services of the command-line tools: whether a standard stream is a
// terminal, its width and a resize flag, single keys without echo (arrow keys decoded), and a
// stop flag raised by SIGINT, SIGTERM and SIGHUP. The stream tests build wherever the tools do;
// the key, width and signal services need a POSIX terminal. Main thread only.
#pragma once

namespace duskwind {

bool stdinIsTerminal();
bool stdoutIsTerminal();
bool stderrIsTerminal();

// Keys waitForKey returns beside plain bytes.
constexpr int keyLeft = 0x101;
constexpr int keyRight = 0x102;
constexpr int keyUp = 0x103;
constexpr int keyDown = 0x104;

// Puts a terminal on stdin into single-key mode without echo (Ctrl-C still interrupts) and
// catches the stop signals and terminal resizes. Safe to call when stdin is no terminal or is
// closed.
void beginTerminal();
// Gives the terminal its settings back and restores the signals' default handling.
void endTerminal();
// Waits up to the given time for a key and returns it: a byte, or one of the arrow keys above
// for their escape sequences. 0 when none came, a stop signal arrived, the terminal was resized,
// or stdin is no terminal (then it only sleeps).
int waitForKey(int milliseconds);
// The columns of the terminal on stdout, or 80 when it cannot tell.
int terminalColumns();
// True once SIGINT, SIGTERM or SIGHUP has arrived.
bool stopSignalled();
// The stop signal that arrived, or 0.
int stopSignalNumber();
// Ends the process as killed by the signal, once the tool has cleaned up: its caller sees
// 128 + the number (130 for Ctrl-C, 143 for SIGTERM), and a shell loop running it stops.
[[noreturn]] void endBySignal(int number);

}  // namespace duskwind
