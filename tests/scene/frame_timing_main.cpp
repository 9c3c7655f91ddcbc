// Measures how long drawScene works before its pacing sleep, in the real display under SDL2:
// the scene's clock is replaced here so each frame's two readings are timed to the microsecond.
// Runs the intro's display (windowed unless "fullscreen" is given) with the song playing for the
// given seconds (30 by default) and prints the median and the worst frame.
//   scene_frame_timing [seconds] [fullscreen]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "scene/scene_frame.h"
#include "shell/display.h"
#include "shell/intro_loop.h"
#include "shell/platform_clock.h"

using namespace duskwind;

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point started = Clock::now();
Clock::time_point frameBegan;
bool readingIsStart = true;
std::vector<double> frameMicroseconds;

}  // namespace

namespace duskwind {

// drawScene reads the clock once when the frame begins and once before it paces the frame.
std::uint32_t tickCount() {
    const Clock::time_point now = Clock::now();
    if (readingIsStart) {
        frameBegan = now;
    } else {
        frameMicroseconds.push_back(std::chrono::duration<double, std::micro>(now - frameBegan).count());
    }
    readingIsStart = !readingIsStart;
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count());
}

void sleepMilliseconds(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace duskwind

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    const bool fullscreenMode = argc > 2 && std::strcmp(argv[2], "fullscreen") == 0;
    moduleHandle = getModuleHandle();
    showDetails = 1;
    if (!createDisplay(introTitle, introWidth, introHeight, introBitsPerPixel, fullscreenMode ? 1 : 0)) {
        std::printf("no display\n");
        exitProcess(1);
    }
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < until) {
        WindowMessage message{};
        if (peekMessage(&message)) {
            translateMessage(message);
            dispatchMessage(message);
            continue;
        }
        drawScene(SceneFrameContext{showDetails, quadric, tickCount, sleepMilliseconds});
        swapBuffers(deviceContext);
    }
    destroyDisplay();
    std::vector<double> sorted = frameMicroseconds;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) {
        std::printf("no frames\n");
        exitProcess(1);
    }
    std::printf("frames %zu, drawScene before its sleep: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms\n",
                sorted.size(), sorted[sorted.size() / 2] / 1000.0, sorted[sorted.size() * 99 / 100] / 1000.0,
                sorted.back() / 1000.0);
    exitProcess(0);
}
