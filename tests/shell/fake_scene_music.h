// Stand-ins for the scene and the music front in the shell's tests: both log into the null
// window's call list, so one list shows the order of everything the shell did.
#pragma once

#include <functional>

namespace duskwind {

struct FakeSceneState {
    bool initResult = true;
    int framesDrawn = 0;
    std::function<void(int frame)> onFrame;  // runs inside each drawScene, frame counted from 1
};

FakeSceneState& fakeScene();
void resetFakeScene();

}  // namespace duskwind
