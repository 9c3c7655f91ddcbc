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
// Gives the terminal its settings back and restores the signals' default handling.
void endTerminal();
// Waits up to the given time for a key and returns it, or 0 when none came (or a stop signal
// arrived, or stdin is no terminal, in which case it only sleeps).
int waitForKey(int milliseconds);
// True once SIGINT or SIGTERM has arrived.
bool stopSignalled();
// The stop signal that arrived (SIGINT or SIGTERM), or 0.
int stopSignalNumber();
// Ends the process as killed by the signal, once the tool has cleaned up: its caller sees
// 128 + the number (130 for Ctrl-C, 143 for SIGTERM), and a shell loop running it stops.
[[noreturn]] void endBySignal(int number);
