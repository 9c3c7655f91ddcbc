// The process entry: sets the start-up flags, runs the intro and ends the process with code 0.
#include "shell/intro_loop.h"

using namespace duskwind;

int main() {
    moduleHandle = getModuleHandle();
    showDetails = 1;
    fullscreen = 1;
    runIntro();
    exitProcess(0);
}
