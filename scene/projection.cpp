// The viewport and the projection: a 45-degree vertical field of view from 0.1 to 100 units, so
// a larger picture of the same aspect shows the same scene in more pixels. Main thread.
#include "scene/projection.h"

#include <GL/glu.h>

namespace duskwind {

void resizeScene(int width, int height) {
    if (height == 0) {
        height = 1;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

}  // namespace duskwind
