// The scene's camera for a picture of a given size: the viewport and the 45-degree perspective
// every display and every capture of the scene uses. Main thread, with the GL context current.
#pragma once

namespace duskwind {

// Sets the viewport to the whole picture and the perspective for its aspect (a height of 0 is
// taken as 1), and leaves the identity on the modelview matrix.
void resizeScene(int width, int height);

}  // namespace duskwind
