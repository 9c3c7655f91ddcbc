// Single keys, width and signals over POSIX: termios for single keys, poll for waiting, ioctl for
// the width, sigaction for the stop signals and SIGWINCH. A stop from the terminal (Ctrl-Z) gives
// the terminal its settings back before the tool stops, and a continue (fg) puts single-key mode
// back once the tool is in the foreground again. Signals ignored when the terminal was begun
// (nohup) stay ignored. Main thread only; the handlers set flags, and the stop handler also
// restores the terminal's settings, which tcsetattr may do in a handler.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "tools/terminal/terminal.h"

namespace duskwind {

namespace {

volatile sig_atomic_t stopFlag = 0;
volatile sig_atomic_t resizeFlag = 0;
volatile sig_atomic_t continuedFlag = 0;
volatile sig_atomic_t terminalChanged = 0;
termios savedTerminal{};
termios keyTerminal{};
constexpr int caughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};
struct sigaction savedActions[std::size(caughtSignals)]{};
bool caught[std::size(caughtSignals)]{};
bool signalsCaught = false;
// How long the rest of an escape sequence may take to arrive after its ESC: a terminal sends it
// in one write, so a lone ESC is told apart by the silence after it.
constexpr int sequenceMs = 30;

// Ctrl-Z: the terminal gets its own settings back for the shell, then the tool stops as the
// signal's default would stop it; it runs on here when continued.
void onTerminalStop() {
    const int saved = errno;
    if (terminalChanged) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &fallback, &ours);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    kill(getpid(), SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    continuedFlag = 1;
    errno = saved;
}

void onSignal(int number) {
    if (number == SIGWINCH) {
        resizeFlag = 1;
    } else if (number == SIGTSTP) {
        onTerminalStop();
    } else if (number == SIGCONT) {
        continuedFlag = 1;
    } else {
        stopFlag = number;
    }
}

// The terminal's process group is the tool's: it may set the terminal and read keys. In the
// background either would stop it (SIGTTOU, SIGTTIN).
bool inForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// The next byte within the time, or -1.
int nextByte(int milliseconds) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, milliseconds) != 1 || (input.revents & POLLIN) == 0) return -1;
    unsigned char byte = 0;
    return read(STDIN_FILENO, &byte, 1) == 1 ? byte : -1;
}

// After ESC: "[A".."[D" or "OA".."OD" are the arrows (cursor and application modes); anything
// else is dropped up to its final byte, so that it cannot turn into stray keys.
int escapeSequence() {
    const int introducer = nextByte(sequenceMs);
    if (introducer != '[' && introducer != 'O') return introducer < 0 ? 27 : 0;
    int last = nextByte(sequenceMs);
    while (last >= 0x20 && last < 0x40) last = nextByte(sequenceMs);  // parameters of a longer one
    switch (last) {
    case 'A': return keyUp;
    case 'B': return keyDown;
    case 'C': return keyRight;
    case 'D': return keyLeft;
    default: return 0;
    }
}

}  // namespace

void beginTerminal() {
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a signal cuts the current wait short, so the stop or redraw is quick.
    action.sa_flags = 0;
    // A signal the tool was started with ignored (nohup's SIGHUP, SIGINT for a background job
    // of a script, SIGTSTP under a shell without job control) was meant not to reach it.
    for (std::size_t i = 0; i < std::size(caughtSignals); ++i) {
        sigaction(caughtSignals[i], nullptr, &savedActions[i]);
        caught[i] = savedActions[i].sa_handler != SIG_IGN;
        if (caught[i]) sigaction(caughtSignals[i], &action, nullptr);
    }
    signalsCaught = true;
    if (stdinIsTerminal() && tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
        keyTerminal = savedTerminal;
        keyTerminal.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        keyTerminal.c_cc[VMIN] = 0;
        keyTerminal.c_cc[VTIME] = 0;
        terminalChanged = tcsetattr(STDIN_FILENO, TCSANOW, &keyTerminal) == 0;
    }
}

void endTerminal() {
    if (terminalChanged) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        terminalChanged = 0;
    }
    if (signalsCaught) {
        for (std::size_t i = 0; i < std::size(caughtSignals); ++i) {
            if (caught[i]) sigaction(caughtSignals[i], &savedActions[i], nullptr);
        }
        signalsCaught = false;
    }
}

int waitForKey(int milliseconds) {
    if (stopFlag) return 0;
    // A resize ends the wait once, so that the caller draws at once; the flag is taken here, so
    // a caller that draws nothing does not find every later wait ending at once.
    if (resizeFlag) {
        resizeFlag = 0;
        return 0;
    }
    // Continued (fg), the shell has left the terminal in line mode: single keys again, once the
    // tool has the terminal. In the background (bg) it only waits.
    if (terminalChanged && continuedFlag && inForeground()) {
        continuedFlag = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &keyTerminal);
    }
    if (terminalChanged && inForeground()) {
        const int key = nextByte(milliseconds);
        if (key < 0) return 0;
        return key == 27 ? escapeSequence() : key;
    }
    timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
    return 0;
}

int terminalColumns() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

bool stopSignalled() { return stopFlag != 0; }

int stopSignalNumber() { return stopFlag; }

void endBySignal(int number) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    _exit(128 + number);  // only if the signal's default action did not end the process
}

}  // namespace duskwind
