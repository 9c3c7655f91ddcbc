// The desktop's offscreen renders of the scene that the web page's frames are compared with:
// frames drawn in order from 0 with the intro's own code into an 8-bit RGBA OSMesa context at
// 640 x 480, exactly as duskwind-capture draws them, written as binary PPM (top row first).
//   web_desktop_frames OUTDIR FRAME...    writes OUTDIR/frame_N.ppm for each FRAME
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/capture/offscreen_gl.h"
#include "tools/capture/scene_adapter.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: web_desktop_frames OUTDIR FRAME...\n");
        return 2;
    }
    std::vector<long> wanted;
    for (int i = 2; i < argc; ++i) wanted.push_back(std::strtol(argv[i], nullptr, 10));
    const long last = *std::max_element(wanted.begin(), wanted.end());
    OffscreenGl gl;
    std::string error;
    if (!createOffscreenGl(&gl, 640, 480, 24, &error) || !beginCaptureScene(640, 480, true, &error)) {
        std::fprintf(stderr, "web_desktop_frames: %s\n", error.c_str());
        return 1;
    }
    for (long frame = 0; frame <= last; ++frame) {
        drawCaptureFrame(frame);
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
    endCaptureScene();
    destroyOffscreenGl(&gl);
    return 0;
}
