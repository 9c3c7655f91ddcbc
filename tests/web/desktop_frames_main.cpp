// The desktop's offscreen renders of the scene that the web page's frames are compared with:
// frames drawn in order from 0 with the intro's own code into an 8-bit RGBA OSMesa context at
// 640 x 480 with the render state and projection duskwind-capture sets, written as binary PPM
// (top row first). The details are on, or off from frame K on, as after an F1 that took effect
// there (frame 0 always has them: the intro reads F1 only after a frame).
//   web_desktop_frames OUTDIR [--details-off-from K] FRAME...    writes OUTDIR/frame_N.ppm
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/capture/offscreen_gl.h"
#include "scene/scene_frame.h"
#include "tools/capture/scene_adapter.h"

using namespace duskwind;

namespace {

std::uint32_t frameClock = 0;
std::uint32_t stoppedClock() { return frameClock; }
void noSleep(std::uint32_t) {}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: web_desktop_frames OUTDIR [--details-off-from K] FRAME...\n");
        return 2;
    }
    long detailsOffFrom = -1;
    std::vector<long> wanted;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--details-off-from" && i + 1 < argc) {
            detailsOffFrom = std::strtol(argv[++i], nullptr, 10);
        } else {
            wanted.push_back(std::strtol(argv[i], nullptr, 10));
        }
    }
    if (wanted.empty()) return 2;
    const long last = *std::max_element(wanted.begin(), wanted.end());
    OffscreenGl gl;
    std::string error;
    if (!createOffscreenGl(&gl, 640, 480, 24, &error) || !beginCaptureScene(640, 480, true, &error)) {
        std::fprintf(stderr, "web_desktop_frames: %s\n", error.c_str());
        return 1;
    }
    // The quadric a display makes, so that each frame's details can be chosen here.
    GLUquadric* quadric = gluNewQuadric();
    gluQuadricNormals(quadric, GLU_SMOOTH);
    gluQuadricDrawStyle(quadric, GLU_FILL);
    for (long frame = 0; frame <= last; ++frame) {
        frameClock = static_cast<std::uint32_t>(frame) * 20;
        const bool details = detailsOffFrom < 1 || frame < detailsOffFrom;
        drawScene(SceneFrameContext{static_cast<std::uint8_t>(details ? 1 : 0), quadric, stoppedClock, noSleep});
        if (std::find(wanted.begin(), wanted.end(), frame) == wanted.end()) continue;
        finishOffscreenFrame(gl);
        const std::string path = std::string(argv[1]) + "/frame_" + std::to_string(frame) + ".ppm";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            std::perror(path.c_str());
            return 1;
        }
        std::fprintf(file, "P6\n%d %d\n255\n", gl.width, gl.height);
        for (int row = gl.height - 1; row >= 0; --row) {
            const std::uint8_t* p = gl.pixels.data() + static_cast<std::size_t>(row) * gl.rowBytes;
            for (int x = 0; x < gl.width; ++x, p += 4) std::fwrite(p, 1, 3, file);
        }
        if (std::fclose(file) != 0) return 1;
    }
    gluDeleteQuadric(quadric);
    endCaptureScene();
    destroyOffscreenGl(&gl);
    return 0;
}
