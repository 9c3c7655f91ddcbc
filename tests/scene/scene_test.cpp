// The scene without a display, in an OSMesa context: BMP reading and its refusals, texture
// upload order and filtering, the render state, the animation steps with details on and off,
// and the frame pacing against a hand-set clock. The bitmaps are small ones made here, served
// by a stand-in resource table; the frame's details flag, quadric and clock come from here.
#include <GL/osmesa.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "resources/resource_table.h"
#include "scene/platform_bitmap.h"
#include "scene/render_state.h"
#include "scene/scene_frame.h"
#include "scene/textures.h"
#include "shell/null/null_clock.h"
#include "shell/platform_clock.h"

using namespace duskwind;

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif

// What the program around the scene hands it.
std::uint8_t showDetails = 1;
GLUquadric* quadric = nullptr;
PlatformModule* moduleHandle = nullptr;

SceneFrameContext frameContext() { return SceneFrameContext{showDetails, quadric, tickCount, sleepMilliseconds}; }

// OSMesa keeps some of its own allocations until the process ends; the leak checker of the
// sanitizer builds is told to ignore what the library itself holds.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace {

std::map<int, std::vector<std::uint8_t>> bitmapFiles;

}  // namespace

namespace duskwind {

ResourceData findResource(int type, int id) {
    const auto found = bitmapFiles.find(id);
    if (type != resourceTypeBitmap || found == bitmapFiles.end()) {
        return ResourceData{nullptr, 0};
    }
    return ResourceData{found->second.data(), static_cast<std::uint32_t>(found->second.size())};
}

}  // namespace duskwind

namespace {

void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A 24-bit bottom-up BMP file; pixel (x, y from the bottom) is blue x, green y, red 200.
std::vector<std::uint8_t> makeBmp(std::int32_t width, std::int32_t height) {
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> bytes(54 + rowBytes * static_cast<std::uint32_t>(height), 0xEE);
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
    put32(bytes, 6, 0);
    put32(bytes, 10, 54);
    put32(bytes, 14, 40);
    put32(bytes, 18, static_cast<std::uint32_t>(width));
    put32(bytes, 22, static_cast<std::uint32_t>(height));
    put16(bytes, 26, 1);
    put16(bytes, 28, 24);
    put32(bytes, 30, 0);
    put32(bytes, 34, rowBytes * static_cast<std::uint32_t>(height));
    for (std::size_t i = 38; i < 54; ++i) {
        bytes[i] = 0;
    }
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t at = 54 + static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) * 3;
            bytes[at] = static_cast<std::uint8_t>(x);
            bytes[at + 1] = static_cast<std::uint8_t>(y);
            bytes[at + 2] = 200;
        }
    }
    return bytes;
}

void serveAllBitmaps() {
    bitmapFiles.clear();
    for (int id = 600; id <= 604; ++id) {
        bitmapFiles[id] = makeBmp(4, 4);
    }
    bitmapFiles[605] = makeBmp(8, 8);
}

class SceneTest : public testing::Test {
protected:
    void SetUp() override {
        context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
        ASSERT_NE(context, nullptr);
        pixels.assign(64 * 48 * 4, 0);
        ASSERT_TRUE(OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, 64, 48));
        quadric = gluNewQuadric();
        showDetails = 1;
        resetSceneAnimation();
        resetNullClock();
        serveAllBitmaps();
    }

    void TearDown() override {
        gluDeleteQuadric(quadric);
        quadric = nullptr;
        glFinish();
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(context);
    }

    OSMesaContext context = nullptr;
    std::vector<std::uint8_t> pixels;
};

TEST_F(SceneTest, BitmapRowsAreServedBottomUpWithTheirPadding) {
    bitmapFiles[700] = makeBmp(3, 2);  // 9 bytes of pixels per row, padded to 12
    PlatformBitmap* bitmap = loadBitmap(nullptr, 700);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 3);
    EXPECT_EQ(bitmap->height, 2);
    EXPECT_EQ(bitmap->rowBytes, 12);
    EXPECT_EQ(bitmap->pixels, bitmapFiles[700].data() + 54);
    EXPECT_EQ(bitmap->pixels[12 + 2 * 3 + 0], 2);  // blue of (2, 1)
    EXPECT_EQ(bitmap->pixels[12 + 2 * 3 + 1], 1);  // green
    releaseBitmap(bitmap);
    releaseBitmap(nullptr);
}

TEST_F(SceneTest, BitmapsOfAnyOtherKindOrDamagedAreRefused) {
    struct Case {
        const char* name;
        void (*damage)(std::vector<std::uint8_t>&);
    };
    const Case cases[] = {
        {"missing", [](std::vector<std::uint8_t>& b) { b.clear(); }},
        {"not BM", [](std::vector<std::uint8_t>& b) { b[0] = 'X'; }},
        {"8-bit", [](std::vector<std::uint8_t>& b) { put16(b, 28, 8); }},
        {"32-bit", [](std::vector<std::uint8_t>& b) { put16(b, 28, 32); }},
        {"compressed", [](std::vector<std::uint8_t>& b) { put32(b, 30, 1); }},
        {"top-down", [](std::vector<std::uint8_t>& b) { put32(b, 22, static_cast<std::uint32_t>(-4)); }},
        {"zero width", [](std::vector<std::uint8_t>& b) { put32(b, 18, 0); }},
        {"palette", [](std::vector<std::uint8_t>& b) { put32(b, 46, 2); }},
        {"two planes", [](std::vector<std::uint8_t>& b) { put16(b, 26, 2); }},
        {"truncated rows", [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 1); }},
        {"header only", [](std::vector<std::uint8_t>& b) { b.resize(53); }},
        {"pixels past the end", [](std::vector<std::uint8_t>& b) { put32(b, 10, 0xFFFFFFF0u); }},
        {"pixels inside the header", [](std::vector<std::uint8_t>& b) { put32(b, 10, 20); }},
        {"info header past the end", [](std::vector<std::uint8_t>& b) { put32(b, 14, 0xFFFFFFFFu); }},
        {"huge size", [](std::vector<std::uint8_t>& b) { put32(b, 18, 0x7FFFFFFF); put32(b, 22, 0x7FFFFFFF); }},
        {"height overflowing rows", [](std::vector<std::uint8_t>& b) { put32(b, 22, 0x40000000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = makeBmp(4, 4);
        c.damage(bytes);
        if (bytes.empty()) {
            bitmapFiles.erase(701);
        } else {
            bitmapFiles[701] = bytes;
        }
        EXPECT_EQ(loadBitmap(nullptr, 701), nullptr);
    }
}

// BGR bytes come out as RGB texels, and the first row in memory is t = 0.
TEST_F(SceneTest, TexturesKeepColourOrderRowOrderAndTheirFilters) {
    ASSERT_TRUE(loadTextures(moduleHandle));
    for (std::size_t slot = 0; slot < 6; ++slot) {
        SCOPED_TRACE(slot);
        glBindTexture(GL_TEXTURE_2D, textureNames[slot]);
        GLint width = 0;
        GLint minFilter = 0;
        GLint magFilter = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        EXPECT_EQ(width, slot == 5 ? 8 : 4);
        const GLint filter = slot == 5 ? GL_LINEAR : GL_NEAREST;
        EXPECT_EQ(minFilter, filter);
        EXPECT_EQ(magFilter, filter);
    }
    glBindTexture(GL_TEXTURE_2D, textureNames[2]);
    std::vector<std::uint8_t> texels(4 * 4 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    const std::size_t texel = (1 * 4 + 3) * 3;  // x 3, row 1 from the bottom
    EXPECT_EQ(texels[texel + 0], 200);  // red
    EXPECT_EQ(texels[texel + 1], 1);    // green = row
    EXPECT_EQ(texels[texel + 2], 3);    // blue = column
}

TEST_F(SceneTest, AMissingBitmapFailsTheRenderStateAtItsSlot) {
    for (int missing = 600; missing <= 605; ++missing) {
        SCOPED_TRACE(missing);
        serveAllBitmaps();
        bitmapFiles.erase(missing);
        EXPECT_FALSE(initRenderState(moduleHandle));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));  // nothing after the textures was set
        if (missing > 600) {
            glBindTexture(GL_TEXTURE_2D, textureNames[static_cast<std::size_t>(missing - 601)]);
            GLint width = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
            EXPECT_GT(width, 0);  // the slots before stay uploaded
        }
    }
}

TEST_F(SceneTest, RenderStateIsTheFixedOne) {
    ASSERT_TRUE(initRenderState(moduleHandle));
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[3], 0.5f);
    EXPECT_EQ(colour[0], 1.0f);
    GLint source = 0;
    GLint destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLfloat ambient[4] = {};
    GLfloat position[4] = {};
    glGetLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glGetLightfv(GL_LIGHT1, GL_POSITION, position);
    EXPECT_EQ(ambient[0], 0.5f);
    EXPECT_EQ(position[2], 2.0f);
    EXPECT_EQ(position[3], 1.0f);
}

// The animation worked out by hand: every step in double, stored as a float; only the optional
// objects' motion freezes with details off, and quad C's phase keeps half its speed.
struct Animation {
    float backgroundPhase = 0, backgroundZ = 0, spherePhase = 0, sphereZ = 0, quadPhaseA = 0, quadPhaseB = 0,
          quadPhaseC = 0, cubeAngle = 0, turnAngle = 0, rollAngle = 0, orbitX = 0, orbitY = 0, hourglassX = 0;

    static void step(float& value, double amount) { value = static_cast<float>(static_cast<double>(value) + amount); }

    void frame(bool details) {
        if (details) {
            step(backgroundPhase, 0.01);
            backgroundZ = static_cast<float>(std::sin(static_cast<double>(backgroundPhase)) - 20.0);
            step(spherePhase, 0.03);
            sphereZ = static_cast<float>(std::sin(static_cast<double>(spherePhase)) - 15.0);
            step(quadPhaseB, 0.005);
        }
        step(quadPhaseA, 0.012);
        step(quadPhaseC, 0.01);
        if (details) {
            step(quadPhaseC, 0.01);
        }
        step(cubeAngle, 0.4);
        orbitX = static_cast<float>(std::sin(static_cast<double>(quadPhaseC)) * 4.0);
        orbitY = static_cast<float>(std::cos(static_cast<double>(quadPhaseC) + 0.01) * 1.5);
        if (details) {
            hourglassX = static_cast<float>(static_cast<double>(orbitX) + 4.0);
        }
        step(turnAngle, 0.7);
        step(rollAngle, -0.5);
    }
};

void expectState(const Animation& expected) {
    EXPECT_EQ(backgroundPhase, expected.backgroundPhase);
    EXPECT_EQ(backgroundZ, expected.backgroundZ);
    EXPECT_EQ(spherePhase, expected.spherePhase);
    EXPECT_EQ(sphereZ, expected.sphereZ);
    EXPECT_EQ(quadPhaseA, expected.quadPhaseA);
    EXPECT_EQ(quadPhaseB, expected.quadPhaseB);
    EXPECT_EQ(quadPhaseC, expected.quadPhaseC);
    EXPECT_EQ(cubeAngleX, expected.cubeAngle);
    EXPECT_EQ(cubeAngleY, expected.cubeAngle);
    EXPECT_EQ(cubeAngleZ, expected.cubeAngle);
    EXPECT_EQ(turnAngle, expected.turnAngle);
    EXPECT_EQ(rollAngle, expected.rollAngle);
    EXPECT_EQ(orbitX, expected.orbitX);
    EXPECT_EQ(orbitY, expected.orbitY);
    EXPECT_EQ(hourglassX, expected.hourglassX);
}

TEST_F(SceneTest, FirstFrameSetsTheBackgroundDepthBeforeDrawingIt) {
    drawScene(frameContext());
    EXPECT_EQ(backgroundPhase, 0.01f);
    EXPECT_EQ(backgroundZ, static_cast<float>(std::sin(static_cast<double>(0.01f)) - 20.0));
    EXPECT_EQ(quadPhaseC, static_cast<float>(static_cast<double>(0.01f) + 0.01));
    EXPECT_EQ(rollAngle, -0.5f);
}

TEST_F(SceneTest, AnimationAfterRunsWithDetailsOnOffAndOnAgain) {
    Animation expected;
    const struct {
        bool details;
        int frames;
    } runs[] = {{true, 1500}, {false, 700}, {true, 300}, {false, 1}};
    for (const auto& run : runs) {
        showDetails = run.details ? 1 : 0;
        const float frozenQuadB = quadPhaseB;
        const float frozenBackground = backgroundZ;
        for (int i = 0; i < run.frames; ++i) {
            drawScene(frameContext());
            expected.frame(run.details);
        }
        SCOPED_TRACE(run.details ? "details on" : "details off");
        expectState(expected);
        if (!run.details) {
            EXPECT_EQ(quadPhaseB, frozenQuadB);
            EXPECT_EQ(backgroundZ, frozenBackground);
        }
    }
}

// What a frame leaves behind is what the next one and the untextured objects rely on: blending
// on, lighting off, opaque white, slot 5 bound with the texture coordinate (0, 1), the
// background plane's normal when no sphere followed it, and the last object's placement: the hourglass with details, the
// coloured cube without (x and y swapped against the pyramid). The placement is checked as
// translation, rotation axis and angle of the modelview matrix.
TEST_F(SceneTest, FrameLeavesTheStateTheNextFrameReliesOn) {
    ASSERT_TRUE(initRenderState(moduleHandle));
    for (int frame = 0; frame < 40; ++frame) {
        drawScene(frameContext());
    }
    for (const bool details : {true, false}) {
        SCOPED_TRACE(details ? "details on" : "details off");
        showDetails = details ? 1 : 0;
        const double angle = static_cast<double>(rollAngle) * 3.14159265358979323846 / 180.0;
        drawScene(frameContext());

        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        GLfloat colour[4] = {};
        GLfloat texCoord[4] = {};
        GLfloat normal[3] = {};
        GLint bound = 0;
        glGetFloatv(GL_CURRENT_COLOR, colour);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
        glGetFloatv(GL_CURRENT_NORMAL, normal);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(std::vector<GLfloat>(colour, colour + 4), (std::vector<GLfloat>{1, 1, 1, 1}));
        EXPECT_EQ(texCoord[0], 0.0f);
        EXPECT_EQ(texCoord[1], 1.0f);
        if (!details) {  // with details the sphere's normals come after the background plane's
            EXPECT_EQ(std::vector<GLfloat>(normal, normal + 3), (std::vector<GLfloat>{0, 0, 1}));
        }
        EXPECT_EQ(static_cast<GLuint>(bound), textureNames[5]);

        GLdouble m[16] = {};  // column-major
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        const double place[3] = {details ? hourglassX : orbitY, orbitX, details ? -19.0 : -9.0};
        double axis[3] = {details ? 1.5 : -1.0, details ? -0.5 : 2.0, details ? -2.0 : 1.0};
        const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        for (double& a : axis) {
            a /= length;
        }
        for (int row = 0; row < 3; ++row) {
            EXPECT_NEAR(m[12 + row], place[row], 1e-5) << "translation " << row;
            const double turned = m[row] * axis[0] + m[4 + row] * axis[1] + m[8 + row] * axis[2];
            EXPECT_NEAR(turned, axis[row], 1e-5) << "axis " << row;
        }
        EXPECT_NEAR(m[0] + m[5] + m[10], 1.0 + 2.0 * std::cos(angle), 1e-5);  // trace: the angle
    }
}

TEST_F(SceneTest, FramesArePacedToAtLeast20Milliseconds) {
    struct Case {
        std::uint32_t start;
        std::uint32_t elapsed;  // what the clock moves between the frame's two readings
        std::vector<std::uint32_t> sleeps;
    };
    const Case cases[] = {
        {1000, 0, {20}},   {1000, 7, {13}},          {1000, 20, {0}},  // exactly 20 still sleeps 0
        {1000, 21, {}},    {1000, 5000, {}},         {0xFFFFFFF8u, 12, {8}},  // the count wraps inside the frame
        {0xFFFFFFF0u, 30, {}}, {1000, 0xFFFFFFFBu, {25}},  // a clock stepping back 5 ms
        {1000, 0x80000000u, {0x80000014u}}, {1000, 0x80000013u, {0x80000001u}},  // most negative differences
        {1000, 0x7FFFFFFFu, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + c.elapsed);
        resetNullClock();
        nullClock().now = c.start;
        nullClock().stepPerRead = c.elapsed;
        drawScene(frameContext());
        EXPECT_EQ(frameStartTick, c.start);
        EXPECT_EQ(nullClock().sleeps, c.sleeps);
    }
}

}  // namespace
