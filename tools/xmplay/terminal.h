// The few terminal and signal services xmplay needs: single keys without echo when stdin is a
// terminal, and a stop flag raised by SIGINT and SIGTERM. One backend per build (POSIX now).
#pragma once

// Puts a terminal on stdin into single-key mode without echo (Ctrl-C still interrupts) and
// catches the stop signals. Safe to call when stdin is no terminal or is closed.
void beginTerminal();
// Gives the terminal its settings back and restores the signals' default handling.
void endTerminal();
bool stdinIsTerminal();
bool stdoutIsTerminal();
// Waits up to the given time for a key and returns it, or 0 when none came (or a stop signal
// arrived, or stdin is no terminal, in which case it only sleeps).
int waitForKey(int milliseconds);
// True once SIGINT or SIGTERM has arrived.
bool stopSignalled();
