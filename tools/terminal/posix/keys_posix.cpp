// Single keys and stop signals over POSIX: termios for single keys, poll for waiting, sigaction
// for the stop signals. Main thread only; the handler only sets a flag.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "tools/terminal/terminal.h"

namespace {

volatile sig_atomic_t stopFlag = 0;
bool terminalChanged = false;
termios savedTerminal{};
struct sigaction savedInterrupt{};
struct sigaction savedTerminate{};
bool signalsCaught = false;

void onStopSignal(int number) { stopFlag = number; }

}  // namespace

void beginTerminal() {
    struct sigaction action{};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a signal cuts the current wait short, so the stop is quick.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &savedInterrupt);
    sigaction(SIGTERM, &action, &savedTerminate);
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
        sigaction(SIGINT, &savedInterrupt, nullptr);
        sigaction(SIGTERM, &savedTerminate, nullptr);
        signalsCaught = false;
    }
}

int waitForKey(int milliseconds) {
    if (stopFlag) return 0;
    if (terminalChanged) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, milliseconds) == 1 && (input.revents & POLLIN)) {
            unsigned char key = 0;
            if (read(STDIN_FILENO, &key, 1) == 1) return key;
        }
        return 0;
    }
    timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
    return 0;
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
