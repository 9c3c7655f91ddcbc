// Sets the fixed render state of a new GL context in one place: textures, shading, clear
// values, blending, perspective hint and the positional light 1. Main thread.
#include "scene/render_state.h"

#include "scene/textures.h"

namespace duskwind {

bool initRenderState(PlatformModule* module) {
    if (!loadTextures(module)) {
        return false;
    }
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearDepth(1.0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // Half alpha only for the first frame of each context: the scene sets opaque white at the
    // end of every frame.
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    const GLfloat ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const GLfloat diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Given while the modelview matrix is the identity, so the light sits just behind the viewer.
    const GLfloat position[4] = {0.0f, 0.0f, 2.0f, 1.0f};
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glEnable(GL_LIGHT1);
    return true;
}

}  // namespace duskwind
