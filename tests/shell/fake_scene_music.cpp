// Logging stand-ins for initRenderState, drawScene and musicCommand.
#include "tests/shell/fake_scene_music.h"

#include <string>

#include "output/music_control.h"
#include "scene/render_state.h"
#include "scene/scene_frame.h"
#include "shell/null/null_window.h"

namespace duskwind {

namespace {
// This single instance lives for the whole process, so one test's settings reach the next unless
// resetFakeScene runs in between.
FakeSceneState state;
}

FakeSceneState& fakeScene() { return state; }

void resetFakeScene() { state = FakeSceneState{}; }

bool initRenderState(PlatformModule*) {
    nullWindow().calls.push_back("initRenderState");
    return state.initResult;
}

void drawScene(const SceneFrameContext&) {
    nullWindow().calls.push_back("drawScene");
    // The count rises before the callback, so onFrame gets 1 on the first frame, and framesDrawn
    // read inside it already includes the current frame.
    ++state.framesDrawn;
    if (state.onFrame) {
        state.onFrame(state.framesDrawn);
    }
}

std::uintptr_t musicCommand(std::uint32_t code, std::uint32_t argument) {
    const char* name = code == musicPlay ? "PLAY" : code == musicStop ? "STOP" : "OTHER";
    nullWindow().calls.push_back(std::string("music ") + name + " " + std::to_string(argument));
    return 0;
}

}  // namespace duskwind
