// Single keys, width and signals over POSIX: termios for single keys, poll for waiting, ioctl for
// the width, sigaction for the stop signals and SIGWINCH. Main thread only; the handlers only set
// flags.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <iterator>

#include "tools/terminal/terminal.h"

namespace duskwind {

namespace {

volatile sig_atomic_t stopFlag = 0;
volatile sig_atomic_t resizeFlag = 0;
bool terminalChanged = false;
termios savedTerminal{};
constexpr int caughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
struct sigaction savedActions[std::size(caughtSignals)]{};
bool signalsCaught = false;
// How long the rest of an escape sequence may take to arrive after its ESC: a terminal sends it
// in one write, so a lone ESC is told apart by the silence after it.
constexpr int sequenceMs = 30;

void onSignal(int number) {
    if (number == SIGWINCH) {
        resizeFlag = 1;
    } else {
        stopFlag = number;
    }
}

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
    for (std::size_t i = 0; i < std::size(caughtSignals); ++i) {
        sigaction(caughtSignals[i], &action, &savedActions[i]);
    }
    signalsCaught = true;
    if (stdinIsTerminal() && tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
        termios raw = savedTerminal;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        terminalChanged = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
}

void endTerminal() {
    if (terminalChanged) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        terminalChanged = false;
    }
    if (signalsCaught) {
        for (std::size_t i = 0; i < std::size(caughtSignals); ++i) {
            sigaction(caughtSignals[i], &savedActions[i], nullptr);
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
    if (terminalChanged) {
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
