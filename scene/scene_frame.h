// One frame of the animated scene and the animation state it advances by fixed steps. The
// state is process-wide, starts at 0 and survives display recreation. Main thread.
#pragma once

#include <cstdint>

#include <GL/glu.h>

namespace duskwind {

// What a frame takes from the program around it.
struct SceneFrameContext {
    std::uint8_t showDetails;          // 1: the optional objects are drawn and move
    GLUquadric* quadric;               // the display's quadric; null leaves the sphere out
    std::uint32_t (*tickCount)();      // milliseconds, for the frame pacing
    void (*sleepMilliseconds)(std::uint32_t milliseconds);
};

extern float backgroundPhase;
extern float backgroundZ;
extern float spherePhase;
extern float sphereZ;
extern float quadPhaseA;
extern float quadPhaseB;
extern float quadPhaseC;
extern float cubeAngleX;
extern float cubeAngleY;
extern float cubeAngleZ;
extern float turnAngle;
extern float rollAngle;
extern float orbitX;
extern float orbitY;
extern float hourglassX;
extern std::uint32_t frameStartTick;

// Draws the frame into the back buffer, advances the animation one step and returns no sooner
// than 20 ms after it began by the context's clock. Needs the current GL context with the
// scene's render state.
void drawScene(const SceneFrameContext& context);

// Puts the animation state back to its start (all 0).
void resetSceneAnimation();

}  // namespace duskwind
