// Draws the scene's objects in their fixed order with immediate-mode GL, advances the animation
// by fixed per-frame steps and paces the frame to at least 20 ms. Main thread.
//
// The animation values are 32-bit floats; every update is done in double and stored back as a
// float, and sines and cosines are taken of the stored floats.
#include "scene/scene_frame.h"

#include <cmath>

#include <GL/glu.h>

#include "scene/textures.h"

namespace duskwind {

// Builds each frame by placing one shape after another from an identity matrix and feeding small
// constant vertex tables to GL. The variables below carry the motion from one drawScene call to
// the next: phases go through sine and cosine to become positions, angles go to glRotatef in
// degrees. Steps are per frame, not per elapsed time, so with the 20 ms floor there are at most 50
// a second and turnAngle gains at most 35 degrees a second. The drawing order matters, because the
// bound texture, current colour and lighting switch left by one shape apply to the next.
float backgroundPhase = 0.0f;
float backgroundZ = 0.0f;
float spherePhase = 0.0f;
float sphereZ = 0.0f;
float quadPhaseA = 0.0f;
float quadPhaseB = 0.0f;
float quadPhaseC = 0.0f;
float cubeAngleX = 0.0f;
float cubeAngleY = 0.0f;
float cubeAngleZ = 0.0f;
float turnAngle = 0.0f;
float rollAngle = 0.0f;
float orbitX = 0.0f;
float orbitY = 0.0f;
float hourglassX = 0.0f;
std::uint32_t frameStartTick = 0;

namespace {

constexpr std::int32_t minimumFrameMs = 20;

struct Vertex {
    float x, y, z;
};

struct Colour {
    float r, g, b;
};

struct TexturedVertex {
    float s, t;
    Vertex position;
};

struct ColouredVertex {
    Colour colour;
    Vertex position;
};

// The sum is rounded once, on the store. Adding in float would round the step first and drift to
// other values over many frames.
void advance(float& value, double step) {
    value = static_cast<float>(static_cast<double>(value) + step);
}

// Starts from the identity, so no earlier object's rotation leaks in. Callers rotate after this
// call, which turns the object about its own centre instead of swinging it round the viewer.
void place(double x, double y, double z) {
    glLoadIdentity();
    glTranslatef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

// The slot must be 0 to 5, as nothing checks it, and loadTextures must have filled the names for
// the current context.
void bindSlot(int slot) {
    glBindTexture(GL_TEXTURE_2D, textureNames[static_cast<std::size_t>(slot)]);
}

// Call between glBegin and glEnd. The texture coordinate goes first because glVertex3f takes
// whatever coordinate is current.
void texturedVertices(const TexturedVertex* vertices, int count) {
    for (int i = 0; i < count; ++i) {
        glTexCoord2f(vertices[i].s, vertices[i].t);
        glVertex3f(vertices[i].position.x, vertices[i].position.y, vertices[i].position.z);
    }
}

void colouredVertices(const ColouredVertex* vertices, int count) {
    for (int i = 0; i < count; ++i) {
        glColor3f(vertices[i].colour.r, vertices[i].colour.g, vertices[i].colour.b);
        glVertex3f(vertices[i].position.x, vertices[i].position.y, vertices[i].position.z);
    }
}

// The normal faces the viewer and is needed because this plane is drawn with lighting on.
void drawBackgroundPlane() {
    static constexpr TexturedVertex plane[4] = {
        {0, 0, {-11.7f, -11, 0}}, {1, 0, {11.7f, -11, 0}}, {1, 1, {11.7f, 11, 0}}, {0, 1, {-11.7f, 11, 0}}};
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    texturedVertices(plane, 4);
    glEnd();
}

void drawUnitSquare() {
    static constexpr TexturedVertex square[4] = {
        {0, 0, {-1, -1, 0}}, {1, 0, {1, -1, 0}}, {1, 1, {1, 1, 0}}, {0, 1, {-1, 1, 0}}};
    glBegin(GL_QUADS);
    texturedVertices(square, 4);
    glEnd();
}

void drawTexturedCube() {
    // Two faces per batch: front/back, top/bottom, right/left.
    static constexpr TexturedVertex batches[3][8] = {
        {{0, 0, {-1, -1, 1}}, {1, 0, {1, -1, 1}}, {1, 1, {1, 1, 1}}, {0, 1, {-1, 1, 1}},
         {1, 0, {-1, -1, -1}}, {1, 1, {-1, 1, -1}}, {0, 1, {1, 1, -1}}, {0, 0, {1, -1, -1}}},
        {{0, 1, {-1, 1, -1}}, {0, 0, {-1, 1, 1}}, {1, 0, {1, 1, 1}}, {1, 1, {1, 1, -1}},
         {1, 1, {-1, -1, -1}}, {0, 1, {1, -1, -1}}, {0, 0, {1, -1, 1}}, {1, 0, {-1, -1, 1}}},
        {{1, 0, {1, -1, -1}}, {1, 1, {1, 1, -1}}, {0, 1, {1, 1, 1}}, {0, 0, {1, -1, 1}},
         {0, 0, {-1, -1, -1}}, {1, 0, {-1, -1, 1}}, {1, 1, {-1, 1, 1}}, {0, 1, {-1, 1, -1}}}};
    // Slot 5 comes last and stays bound, with (0, 1) as the current texture coordinate. The
    // coloured shapes drawn later set neither and nothing here turns texturing off, so reordering
    // the batches can change their look too.
    static constexpr int slots[3] = {0, 1, 5};
    for (int batch = 0; batch < 3; ++batch) {
        bindSlot(slots[batch]);
        glBegin(GL_QUADS);
        texturedVertices(batches[batch], 8);
        glEnd();
    }
}

constexpr Colour red{1, 0, 0};
constexpr Colour green{0, 1, 0};
constexpr Colour blue{0, 0, 1};

// The base corners alternate green and blue, and neighbouring triangles give a shared corner the
// same colour, so smooth shading meets without a seam along the edges.
void drawPyramidSides() {
    static constexpr ColouredVertex sides[12] = {
        {red, {0, 1, 0}}, {green, {-1, -1, 1}}, {blue, {1, -1, 1}},
        {red, {0, 1, 0}}, {blue, {1, -1, 1}}, {green, {1, -1, -1}},
        {red, {0, 1, 0}}, {green, {1, -1, -1}}, {blue, {-1, -1, -1}},
        {red, {0, 1, 0}}, {blue, {-1, -1, -1}}, {green, {-1, -1, 1}}};
    glBegin(GL_TRIANGLES);
    colouredVertices(sides, 12);
    glEnd();
}

void drawPyramidBase() {
    glBegin(GL_QUADS);
    glColor3f(0.0f, 0.8f, 0.2f);
    glVertex3f(-1, -1, 1);
    glVertex3f(1, -1, 1);
    glVertex3f(1, -1, -1);
    glVertex3f(-1, -1, -1);
    glEnd();
}

// The colour is set once per face, before its four corners, so each face is uniform.
void drawColouredCube() {
    struct Face {
        Colour colour;
        Vertex corners[4];
    };
    // The bottom face's blue of 2 is clamped to 1 by GL.
    static constexpr Face faces[6] = {
        {{0, 1, 1}, {{1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}}},
        {{1, 0.5f, 2}, {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}}},
        {{0.5f, 0, 1}, {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}}},
        {{0.5f, 0.05f, 1}, {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}},
        {{0, 0, 1}, {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}},
        {{0.7f, 0.7f, 1}, {{1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {1, -1, -1}}}};
    glBegin(GL_QUADS);
    for (const Face& face : faces) {
        glColor3f(face.colour.r, face.colour.g, face.colour.b);
        for (const Vertex& corner : face.corners) {
            glVertex3f(corner.x, corner.y, corner.z);
        }
    }
    glEnd();
}

// Eight triangles meet at the green centre, four to each half; drawHourglassCaps closes the open
// ends at y = 2 and y = -2.
void drawHourglassTriangles() {
    constexpr Vertex centre{0, 0, 0};
    static constexpr ColouredVertex triangles[24] = {
        {red, {2, 2, 1}}, {green, centre}, {blue, {-2, 2, 1}},
        {blue, {2, 2, -1}}, {green, centre}, {red, {2, 2, 1}},
        {blue, {-2, 2, -1}}, {green, centre}, {red, {2, 2, -1}},
        {red, {-2, 2, 1}}, {green, centre}, {blue, {-2, 2, -1}},
        {green, centre}, {blue, {2, -2, 1}}, {red, {-2, -2, 1}},
        {green, centre}, {blue, {2, -2, -1}}, {red, {2, -2, 1}},
        {green, centre}, {red, {-2, -2, -1}}, {blue, {2, -2, -1}},
        {green, centre}, {red, {-2, -2, -1}}, {blue, {-2, -2, 1}}};
    glBegin(GL_TRIANGLES);
    colouredVertices(triangles, 24);
    glEnd();
}

void drawHourglassCaps() {
    glBegin(GL_QUADS);
    glColor3f(1, 0, 0);
    glVertex3f(2, 2, -1);
    glVertex3f(2, 2, 1);
    glVertex3f(-2, 2, 1);
    glVertex3f(-2, 2, -1);
    glColor3f(0, 0, 1);
    glVertex3f(2, -2, 1);
    glVertex3f(2, -2, -1);
    glVertex3f(-2, -2, -1);
    glVertex3f(-2, -2, 1);
    glEnd();
}

// Sleeps for what is left of the 20 ms since drawScene stored frameStartTick: after 7 ms of
// drawing it sleeps 13. The unsigned subtraction survives a wrapping counter: a start of
// 0xFFFFFFFA and a tick of 4 give 10.
void paceFrame(const SceneFrameContext& context) {
    // A 32-bit wrap-around difference, compared as signed: exactly 20 ms still sleeps 0. The
    // sleep is worked out in unsigned 32 bits, so a difference near -2^31 wraps instead of
    // overflowing.
    const std::uint32_t difference = context.tickCount() - frameStartTick;
    // A clock that steps back 5 ms gives -5, which passes this signed test and sleeps 25.
    if (static_cast<std::int32_t>(difference) <= minimumFrameMs) {
        context.sleepMilliseconds(static_cast<std::uint32_t>(minimumFrameMs) - difference);
    }
}

}  // namespace

void drawScene(const SceneFrameContext& context) {
    const std::uint8_t showDetails = context.showDetails;
    GLUquadric* quadric = context.quadric;
    frameStartTick = context.tickCount();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // With details off these phases stand still and resume where they stopped; the plane is still
    // drawn, at its last depth.
    if (showDetails != 0) {
        advance(backgroundPhase, 0.01);
        // Ranges from -21 to -19. At -21 a 4:3 view reaches about 8.7 units up and 11.6 sideways
        // from the centre, just inside the plane's 11 and 11.7.
        backgroundZ = static_cast<float>(std::sin(static_cast<double>(backgroundPhase)) - 20.0);
    }

    // The background plane is lit and overwrites the cleared buffer; everything after it adds.
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
    place(0, 0, backgroundZ);
    bindSlot(5);
    drawBackgroundPlane();
    glEnable(GL_BLEND);

    if (showDetails != 0) {
        advance(spherePhase, 0.03);
        sphereZ = static_cast<float>(std::sin(static_cast<double>(spherePhase)) - 15.0);
        place(1.5, 0.1, sphereZ);
        // Without a quadric (out of memory at display creation) the sphere is left out.
        if (quadric != nullptr) {
            // The quadric belongs to the display and keeps its style between calls, so the outline
            // style is set here and filling restored afterwards.
            gluQuadricDrawStyle(quadric, GLU_SILHOUETTE);
            glRotatef(turnAngle, 4.5f, -3.0f, 2.0f);
            gluSphere(quadric, 2.0, 15, 21);
            gluQuadricDrawStyle(quadric, GLU_FILL);
        }
    }
    glDisable(GL_LIGHTING);

    advance(quadPhaseA, 0.012);
    // Travels between -48 and -2, staying beyond the near plane at 0.1.
    place(0, 0, std::sin(static_cast<double>(quadPhaseA)) * 23.0 - 25.0);
    bindSlot(2);
    drawUnitSquare();

    if (showDetails != 0) {
        advance(quadPhaseB, 0.005);
        place(3.5, 1.5, std::sin(static_cast<double>(quadPhaseB)) * 17.5 - 25.0);
        // GL normalises the axis, so -0.001 turns as fast as -1 would; only the sign counts, and
        // the slot 4 square turns the opposite way.
        glRotatef(cubeAngleZ, 0.0f, 0.0f, -0.001f);
        bindSlot(3);
        drawUnitSquare();
    }

    advance(quadPhaseC, 0.01);
    if (showDetails != 0) {
        // A second step in the same frame: with details on the phase moves 0.02, not 0.01, so the
        // orbit computed from it below takes about 314 frames instead of 628.
        advance(quadPhaseC, 0.01);
        bindSlot(4);
        place(3.5, -2, std::sin(static_cast<double>(quadPhaseC)) * 16.0 - 25.0);
        glRotatef(cubeAngleZ, 0.0f, 0.0f, 0.001f);
        drawUnitSquare();
    }

    place(-3.5, -2.2, -10);
    // Each call multiplies on the right, so vertices are turned about z first, then y, then x. The
    // angles advance only after the cube is drawn, so the squares above used the same cubeAngleZ.
    glRotatef(cubeAngleX, -1.0f, 0.0f, 0.0f);
    glRotatef(cubeAngleY, 0.0f, -1.0f, 0.0f);
    glRotatef(cubeAngleZ, 0.0f, 0.0f, -1.0f);
    drawTexturedCube();
    advance(cubeAngleX, 0.4);
    advance(cubeAngleY, 0.4);
    advance(cubeAngleZ, 0.4);

    // Uses the phase already advanced this frame. The pyramid, coloured cube and hourglass all
    // take their positions from this pair, within 4 and 1.5 units of zero.
    orbitX = static_cast<float>(std::sin(static_cast<double>(quadPhaseC)) * 4.0);
    orbitY = static_cast<float>(std::cos(static_cast<double>(quadPhaseC) + 0.01) * 1.5);

    // The pyramid and the hourglass draw their quads after a fresh identity with the same
    // placement, as two separately placed pieces.
    place(orbitX, orbitY, -7);
    glRotatef(turnAngle, -1.0f, 1.0f, 2.0f);
    drawPyramidSides();
    place(orbitX, orbitY, -7);
    glRotatef(turnAngle, -1.0f, 1.0f, 2.0f);
    drawPyramidBase();

    place(orbitY, orbitX, -9);  // x and y swapped relative to the pyramid
    glRotatef(rollAngle, -1.0f, 2.0f, 1.0f);
    drawColouredCube();

    if (showDetails != 0) {
        // Shifts the sideways swing to 0 to 8, keeping the hourglass in the right half while
        // orbitX also moves it up and down.
        hourglassX = static_cast<float>(static_cast<double>(orbitX) + 4.0);
        place(hourglassX, orbitX, -19);
        glRotatef(rollAngle, 1.5f, -0.5f, -2.0f);
        drawHourglassTriangles();
        place(hourglassX, orbitX, -19);
        glRotatef(rollAngle, 1.5f, -0.5f, -2.0f);
        drawHourglassCaps();
    }

    // Without this the last colour set, blue from the hourglass caps or the final cube face's when
    // details are off, would tint those objects.
    glColor3f(1.0f, 1.0f, 1.0f);  // opaque white for the next frame's textured objects
    // Advanced only after the last use, so the sphere and both pyramid pieces share one angle
    // within a frame; moving this up would split the pyramid.
    advance(turnAngle, 0.7);
    advance(rollAngle, -0.5);
    paceFrame(context);
}

// Touches no GL state. The next drawScene stores a new frameStartTick before pacing reads it, so
// the 0 is never measured against.
void resetSceneAnimation() {
    backgroundPhase = backgroundZ = spherePhase = sphereZ = 0.0f;
    quadPhaseA = quadPhaseB = quadPhaseC = 0.0f;
    cubeAngleX = cubeAngleY = cubeAngleZ = 0.0f;
    turnAngle = rollAngle = orbitX = orbitY = hourglassX = 0.0f;
    frameStartTick = 0;
}

}  // namespace duskwind
