// The terminal and signal services of the command-line tools: whether a standard stream is a
// terminal, single keys without echo, and a stop flag raised by SIGINT and SIGTERM. The stream
// tests build wherever the tools do; the key and signal services need a POSIX terminal.
#pragma once

bool stdinIsTerminal();
bool stdoutIsTerminal();
bool stderrIsTerminal();

// Puts a terminal on stdin into single-key mode without echo (Ctrl-C still interrupts) and
// catches the stop signals. Safe to call when stdin is no terminal or is closed.
void beginTerminal();
// Catches the stop signals alone, leaving the terminal as it is (for tools that read no keys).
void catchStopSignals();
// Gives the terminal its settings back and restores the signals' default handling; also ends
// catchStopSignals.
void endTerminal();
// Waits up to the given time for a key and returns it, or 0 when none came (or a stop signal
// arrived, or stdin is no terminal, in which case it only sleeps).
int waitForKey(int milliseconds);
// True once SIGINT or SIGTERM has arrived.
bool stopSignalled();
