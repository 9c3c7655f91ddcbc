// Frames of the real scene, drawn from the embedded bitmaps in an OSMesa context at 640 x 480,
// compared with the reference images in references/ after a 4 x 4 box reduction: the first
// frame of a new context (textured objects at half strength), a frame later on, and a frame with
// the details off. DUSKWIND_UPDATE_REFERENCES=1 rewrites the references instead.
#include <GL/osmesa.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scene/render_state.h"
#include "scene/scene_frame.h"
#include "shell/display.h"
#include "shell/intro_loop.h"
#include "shell/null/null_clock.h"
#include "shell/platform_clock.h"

using namespace duskwind;

// OSMesa keeps some of its own allocations until the process ends; the leak checker of the
// sanitizer builds is told to ignore what the library itself holds.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace {

constexpr int width = 640;
constexpr int height = 480;
constexpr int reduction = 4;
constexpr int imageWidth = width / reduction;
constexpr int imageHeight = height / reduction;

using Image = std::vector<std::uint8_t>;  // imageWidth x imageHeight RGB, top row first

std::string referencePath(const std::string& name) {
    return std::string(DUSKWIND_SCENE_REFERENCES) + "/" + name + ".ppm";
}

bool writePpm(const std::string& path, const Image& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", imageWidth, imageHeight);
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    return std::fclose(file) == 0 && written;
}

bool readPpm(const std::string& path, Image* image) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    int fileWidth = 0;
    int fileHeight = 0;
    int maxValue = 0;
    bool ok = std::fscanf(file, "P6 %d %d %d", &fileWidth, &fileHeight, &maxValue) == 3 && fileWidth == imageWidth &&
              fileHeight == imageHeight && maxValue == 255 && std::fgetc(file) != EOF;
    if (ok) {
        image->assign(static_cast<std::size_t>(imageWidth * imageHeight * 3), 0);
        ok = std::fread(image->data(), 1, image->size(), file) == image->size();
    }
    std::fclose(file);
    return ok;
}

class SceneRenderTest : public testing::Test {
protected:
    void SetUp() override {
        // The software rasteriser the references were made with, unless the caller chose.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
        ASSERT_NE(context, nullptr);
        frame.assign(static_cast<std::size_t>(width * height * 4), 0);
        ASSERT_TRUE(OSMesaMakeCurrent(context, frame.data(), GL_UNSIGNED_BYTE, width, height));
        resetSceneAnimation();
        resetNullClock();
        showDetails = 1;
        resizeScene(width, height);
        ASSERT_TRUE(initRenderState(moduleHandle));
        quadric = gluNewQuadric();
        gluQuadricNormals(quadric, GLU_SMOOTH);
        gluQuadricDrawStyle(quadric, GLU_FILL);
    }

    void TearDown() override {
        gluDeleteQuadric(quadric);
        quadric = nullptr;
        glFinish();
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(context);
    }

    // The buffer reduced by 4 x 4 box averages, flipped so the top row comes first.
    Image capture() {
        glFinish();
        Image image(static_cast<std::size_t>(imageWidth * imageHeight * 3), 0);
        for (int y = 0; y < imageHeight; ++y) {
            for (int x = 0; x < imageWidth; ++x) {
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < reduction; ++dy) {
                        for (int dx = 0; dx < reduction; ++dx) {
                            const int row = height - 1 - (y * reduction + dy);
                            sum += frame[static_cast<std::size_t>((row * width + x * reduction + dx) * 4 + c)];
                        }
                    }
                    image[static_cast<std::size_t>((y * imageWidth + x) * 3 + c)] =
                        static_cast<std::uint8_t>((sum + reduction * reduction / 2) / (reduction * reduction));
                }
            }
        }
        return image;
    }

    // Compares with the reference, or rewrites it when asked to.
    void expectMatchesReference(const std::string& name, const Image& image) {
        if (std::getenv("DUSKWIND_UPDATE_REFERENCES") != nullptr) {
            ASSERT_TRUE(writePpm(referencePath(name), image)) << referencePath(name);
            return;
        }
        Image reference;
        ASSERT_TRUE(readPpm(referencePath(name), &reference)) << "no reference " << referencePath(name);
        int worst = 0;
        long total = 0;
        for (std::size_t i = 0; i < image.size(); ++i) {
            const int difference = std::abs(static_cast<int>(image[i]) - static_cast<int>(reference[i]));
            worst = std::max(worst, difference);
            total += difference;
        }
        const double mean = static_cast<double>(total) / static_cast<double>(image.size());
        // Another Mesa may move edges and low bits a little; a wrong object, colour or blend
        // moves whole areas.
        if (worst > 48 || mean > 0.5) {
            writePpm(name + "_actual.ppm", image);
        }
        EXPECT_LE(worst, 48) << name << ": actual frame written to " << name << "_actual.ppm";
        EXPECT_LE(mean, 0.5) << name;
    }

    OSMesaContext context = nullptr;
    std::vector<std::uint8_t> frame;
};

TEST_F(SceneRenderTest, FramesMatchTheReferences) {
    drawScene(SceneFrameContext{showDetails, quadric, tickCount, sleepMilliseconds});
    const Image first = capture();
    expectMatchesReference("frame_000", first);

    for (int i = 1; i <= 150; ++i) {
        drawScene(SceneFrameContext{showDetails, quadric, tickCount, sleepMilliseconds});
    }
    const Image later = capture();
    expectMatchesReference("frame_150", later);

    showDetails = 0;
    for (int i = 0; i < 50; ++i) {
        drawScene(SceneFrameContext{showDetails, quadric, tickCount, sleepMilliseconds});
    }
    expectMatchesReference("frame_200_details_off", capture());

    // The scene moves: the later frame is not the first one again.
    long changed = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        changed += std::abs(static_cast<int>(first[i]) - static_cast<int>(later[i])) > 16 ? 1 : 0;
    }
    EXPECT_GT(changed, static_cast<long>(first.size() / 20));
}

}  // namespace
