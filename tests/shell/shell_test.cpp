// The shell's logic against the scripted window backend: the order of display creation and
// teardown, every failure's message shown only after the teardown, the fullscreen fallback
// question, the main loop's F1/F12/Escape handling and the window procedure's input rules.
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "shell/display.h"
#include "shell/intro_loop.h"
#include "shell/null/null_window.h"
#include "shell/window_proc.h"
#include "tests/shell/fake_scene_music.h"

using namespace duskwind;

// OSMesa keeps some of its own allocations until the process ends; the leak checker of the
// sanitizer builds is told to ignore what the library itself holds.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace {

using Calls = std::vector<std::string>;

// The position 192, 144 is what centring gives on a 1024 by 768 screen: (1024 - 640) / 2 and (768
// - 480) / 2. The fullscreen window below sits at 0, 0 instead.
const char* const windowedCreate = "createWindow windowed 192 144 640 480 OpenGL Intro Window [.dUSKWiND iNTRo]";
const char* const fullscreenCreate = "createWindow fullscreen 0 0 640 480 OpenGL Intro Window [.dUSKWiND iNTRo]";

class ShellTest : public testing::Test {
protected:
    // The shell keeps its state in globals, so every one a test can change is put back here. Tests
    // that loop over cases call this again for each case. Handles are only set to null, not
    // released, so a test that leaves a display open must destroy it first.
    void SetUp() override {
        resetNullWindow();
        resetFakeScene();
        keyDown.fill(0);
        fullscreen = 0;
        showDetails = 1;
        moduleHandle = getModuleHandle();
        mainWindow = nullptr;
        deviceContext = nullptr;
        renderContext = nullptr;
        quadric = nullptr;
        musicStarted = 0;
        dragging = 0;
        dragOrigin = ScreenPoint{0, 0};
    }

    // Returns a copy, so a test can clear the live log and still hold the earlier calls.
    static Calls calls() { return nullWindow().calls; }

    // Compares whole entries, arguments included, unlike find, which accepts a prefix.
    static long count(const std::string& call) {
        const Calls& all = nullWindow().calls;
        return std::count(all.begin(), all.end(), call);
    }

    // Index of the first call at or after `from` that starts with `prefix`; -1 when none.
    static long find(const std::string& prefix, long from = 0) {
        const Calls& all = nullWindow().calls;
        // `from` is used as an index without a check, so it must not be negative. A result of find
        // has to be known to be 0 or more before it becomes a starting point.
        for (long i = from; i < static_cast<long>(all.size()); ++i) {
            // With a start position of 0, rfind can match only at the beginning of the string,
            // which makes this a starts-with test.
            if (all[static_cast<std::size_t>(i)].rfind(prefix, 0) == 0) {
                return i;
            }
        }
        return -1;
    }

    // Calls the window procedure directly, so the key takes effect at once and no message queue or
    // loop is involved.
    static void keyMessage(std::uint32_t message, std::uintptr_t key) { windowProc(mainWindow, message, key, 0); }
};

TEST_F(ShellTest, WindowedDisplayIsBuiltInOrderWithTheSongStartedInsideWindowCreation) {
    // The song's entry follows createWindow directly because the window procedure starts it on
    // wmCreate, before the device context is even requested. Comparing the full list also catches
    // any extra call.
    ASSERT_TRUE(createDisplay(introTitle, 640, 480, 16, 0));
    const Calls expected = {"registerWindowClass OpenGL Intro Window",
                            windowedCreate,
                            "music PLAY 3073",
                            "getDeviceContext",
                            "choosePixelFormat 16 16 double",
                            "setPixelFormat 1",
                            "createGlContext",
                            "makeGlContextCurrent",
                            "showWindow",
                            "setForegroundWindow",
                            "setFocus",
                            "initRenderState"};
    EXPECT_EQ(calls(), expected);
    EXPECT_NE(quadric, nullptr);
    EXPECT_EQ(fullscreen, 0);
    destroyDisplay();
}

TEST_F(ShellTest, FullscreenDisplayChangesTheModeAndHidesTheCursorUntilTeardown) {
    ASSERT_TRUE(createDisplay(introTitle, 640, 480, 16, 1));
    const Calls expectedStart = {"registerWindowClass OpenGL Intro Window", "changeDisplayMode 640 480 16",
                                 "adjustWindowRect fullscreen", "showCursor 0", fullscreenCreate, "music PLAY 3073"};
    // Only the opening calls are compared here, up to the start of the song; the windowed test
    // covers the context and focus steps that follow. The size check keeps the iterator range
    // below inside the log.
    const Calls all = calls();
    ASSERT_GE(all.size(), expectedStart.size());
    EXPECT_EQ(Calls(all.begin(), all.begin() + static_cast<long>(expectedStart.size())), expectedStart);
    EXPECT_EQ(nullWindow().cursorHidden, 1);

    nullWindow().calls.clear();
    destroyDisplay();
    // The song stops after destroyWindow because wmDestroy is what stops it. The GL context is
    // made non-current before it is deleted, and the device context is released while its window
    // still exists.
    const Calls expectedTeardown = {"restoreDisplayMode",      "showCursor 1",   "makeGlContextCurrent none",
                                    "deleteGlContext",         "releaseDeviceContext", "destroyWindow",
                                    "music STOP 0",            "unregisterWindowClass OpenGL Intro Window"};
    EXPECT_EQ(calls(), expectedTeardown);
    EXPECT_EQ(quadric, nullptr);
    EXPECT_EQ(nullWindow().cursorHidden, 0);

    // A second teardown finds nothing left to release, and the cursor stays paired.
    nullWindow().calls.clear();
    destroyDisplay();
    // Unregistering the class does not depend on a live window, so this one call remains on a
    // repeated teardown.
    EXPECT_EQ(calls(), Calls{"unregisterWindowClass OpenGL Intro Window"});
    EXPECT_EQ(nullWindow().cursorHidden, 0);
}

// Each failure after the window exists tears the display down, stopping the song and restoring
// the screen, before its message box appears.
TEST_F(ShellTest, EveryFailureIsReportedAfterTheTeardown) {
    // windowExisted tells whether the failing step comes after window creation, and so whether a
    // song was started that the teardown has to stop.
    struct Case {
        const char* failingCall;
        const char* text;
        bool windowExisted;
    };
    const Case cases[] = {
        {"createWindow", "Window creation error.", false},
        {"getDeviceContext", "Can't create a GL device context.", true},
        {"choosePixelFormat", "Can't find a suitable pixelformat.", true},
        {"setPixelFormat", "Can't set the pixelformat.", true},
        {"createGlContext", "Can't create a GL rendering context.", true},
        {"makeGlContextCurrent", "Can't activate the GL rendering context.", true},
        {"initRenderState", "Initialization Failed.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingCall);
        // The cases share one fixture object, so the log, the failure settings and the shell's
        // globals must be reset before each of them.
        SetUp();
        // initRenderState belongs to the fake scene, not to the null window, so its failure is set
        // through initResult instead of failingCall.
        if (std::string(c.failingCall) == "initRenderState") {
            fakeScene().initResult = false;
        } else {
            nullWindow().failingCall = c.failingCall;
        }
        // Fullscreen is requested so that each failure also has a changed screen mode and a hidden
        // cursor to undo.
        EXPECT_FALSE(createDisplay(introTitle, 640, 480, 16, 1));

        ASSERT_EQ(nullWindow().messageBoxes.size(), 1u);
        EXPECT_EQ(nullWindow().messageBoxes[0].text, c.text);
        EXPECT_EQ(nullWindow().messageBoxes[0].caption, "ERROR");
        EXPECT_EQ(nullWindow().messageBoxes[0].flags, 0x30u);
        EXPECT_EQ(calls().back(), std::string("messageBox ERROR ") + c.text);

        // The positions must rise strictly from the failing call through the mode restore and the
        // class removal to the message box. A missing call yields -1 and breaks the chain too, so
        // the later steps need no presence checks of their own.
        const long failed = find(c.failingCall);
        ASSERT_GE(failed, 0);
        const long restored = find("restoreDisplayMode", failed);
        const long unregistered = find("unregisterWindowClass", failed);
        const long box = find("messageBox", failed);
        EXPECT_LT(failed, restored);
        EXPECT_LT(restored, unregistered);
        EXPECT_LT(unregistered, box);
        if (c.windowExisted) {
            EXPECT_LT(find("music STOP 0"), box);
            EXPECT_EQ(count("music PLAY 3073"), 1);
        } else {
            // A failed createWindow delivers no wmCreate, so the song never starts, and the
            // teardown must not send a stop for it.
            EXPECT_EQ(count("music PLAY 3073"), 0);
            EXPECT_EQ(count("music STOP 0"), 0);
        }
        EXPECT_EQ(mainWindow, nullptr);
        EXPECT_EQ(deviceContext, nullptr);
        EXPECT_EQ(renderContext, nullptr);
        EXPECT_EQ(nullWindow().cursorHidden, 0);
        EXPECT_FALSE(nullWindow().glContextCurrent);
    }
}

TEST_F(ShellTest, ClassRegistrationFailureTearsNothingDown) {
    nullWindow().failingCall = "registerWindowClass";
    // Registration comes before the mode change, so even a fullscreen request leaves nothing to
    // undo here, and the log holds just the attempt and its message.
    EXPECT_FALSE(createDisplay(introTitle, 640, 480, 16, 1));
    const Calls expected = {"registerWindowClass OpenGL Intro Window",
                            "messageBox ERROR Failed to register the window class."};
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(nullWindow().messageBoxes[0].flags, 0x30u);
}

TEST_F(ShellTest, RefusedFullscreenModeAsksAndYesOpensACentredWindow) {
    nullWindow().displayModeResult = -2;
    nullWindow().messageBoxAnswers = {idYes};
    ASSERT_TRUE(createDisplay(introTitle, 640, 480, 16, 1));
    ASSERT_EQ(nullWindow().messageBoxes.size(), 1u);
    EXPECT_EQ(nullWindow().messageBoxes[0].text,
              "The requested fullscreen mode is not supported by\r\nyour video card. Use windowed mode instead ?");
    EXPECT_EQ(nullWindow().messageBoxes[0].caption, "xt");
    EXPECT_EQ(nullWindow().messageBoxes[0].flags, 0x34u);
    EXPECT_GE(find(windowedCreate), 0);
    // Accepting windowed mode must clear the global as well, since it no longer matches the mode
    // that was asked for and a later F12 switches from its value.
    EXPECT_EQ(fullscreen, 0);
    // The cursor is hidden only after the mode change succeeds, so a refused mode leaves no hide
    // to pair with a later show.
    EXPECT_EQ(count("showCursor 0"), 0);

    // Windowed now, so the teardown leaves the screen mode and the cursor alone.
    nullWindow().calls.clear();
    destroyDisplay();
    EXPECT_EQ(find("restoreDisplayMode"), -1);
    EXPECT_EQ(find("showCursor"), -1);
}

TEST_F(ShellTest, RefusedFullscreenModeAndAnyOtherAnswerCloseWithoutAWindow) {
    // Only idYes accepts the fallback; 0 checks that an answer which is neither button counts as a
    // refusal.
    for (const int answer : {idNo, 0}) {
        SCOPED_TRACE(answer);
        SetUp();
        nullWindow().displayModeResult = -2;
        nullWindow().messageBoxAnswers = {answer};
        EXPECT_FALSE(createDisplay(introTitle, 640, 480, 16, 1));
        ASSERT_EQ(nullWindow().messageBoxes.size(), 2u);
        EXPECT_EQ(nullWindow().messageBoxes[1].text, "Program will now close");
        EXPECT_EQ(nullWindow().messageBoxes[1].caption, "ERROR");
        EXPECT_EQ(nullWindow().messageBoxes[1].flags, 0x10u);
        EXPECT_EQ(find("createWindow"), -1);
        EXPECT_EQ(find("music"), -1);
        // Refusing leaves the requested mode in the global; only a yes changes it to windowed.
        EXPECT_EQ(fullscreen, 1);
    }
}

TEST_F(ShellTest, WindowOnAScreenSmallerThanItIsPlacedAtANegativePosition) {
    nullWindow().screenWidth = 320;
    nullWindow().screenHeight = 200;
    // The centring is not clamped at 0: (320 - 640) / 2 is -160 and (200 - 480) / 2 is -140.
    ASSERT_TRUE(createDisplay(introTitle, 640, 480, 16, 0));
    EXPECT_GE(find("createWindow windowed -160 -140 640 480"), 0);
    destroyDisplay();
}

// F12 recreates the display in the other mode, which stops the song and starts it again; the
// loop goes on drawing in the new display until Escape.
TEST_F(ShellTest, F12SwitchesModeAndRestartsTheSongThenEscapeEndsWithoutPresenting) {
    // runIntro takes its starting mode from this global, so it must be set before the call.
    fullscreen = 1;
    // A posted key takes effect one frame later. F12 from frame 2 switches to windowed after frame
    // 3, F12 from frame 4 switches back after frame 5, and Escape from frame 6 ends the loop after
    // frame 7. The frame count runs on across the new displays.
    fakeScene().onFrame = [](int frame) {
        if (frame == 2) {
            nullPostMessage(wmKeyDown, vkF12);
        } else if (frame == 4) {
            nullPostMessage(wmKeyDown, vkF12);
        } else if (frame == 6) {
            nullPostMessage(wmKeyDown, vkEscape);
        }
    };
    runIntro();
    EXPECT_EQ(fakeScene().framesDrawn, 7);
    // Three displays are built, fullscreen, windowed and fullscreen again, and each window plays
    // and stops the song once.
    EXPECT_EQ(count("music PLAY 3073"), 3);
    EXPECT_EQ(count("music STOP 0"), 3);
    EXPECT_EQ(count(fullscreenCreate), 2);
    EXPECT_EQ(count(windowedCreate), 1);
    const long windowed = find(windowedCreate);
    EXPECT_LT(find("music STOP 0"), windowed);  // the old window's song stops before the new one starts
    EXPECT_EQ(fullscreen, 1);
    EXPECT_EQ(count("swapBuffers"), 6);  // the frame drawn with Escape down is not presented
    EXPECT_EQ(calls().back(), "unregisterWindowClass OpenGL Intro Window");
    // No key-up is ever posted, so a 0 here means the loop cleared the entry itself. Without that,
    // one press would switch the mode again after every frame.
    EXPECT_EQ(keyDown[vkF12], 0);
    EXPECT_EQ(nullWindow().cursorHidden, 0);
    EXPECT_EQ(mainWindow, nullptr);
}

TEST_F(ShellTest, EscapeAndF12InOnePassRecreateTheDisplayThenTearItDown) {
    fullscreen = 0;
    // Both keys are read before frame 2. Escape skips that frame's presentation and ends the loop,
    // but F12 is still acted on first, so a fullscreen display is built just to be torn down.
    fakeScene().onFrame = [](int frame) {
        if (frame == 1) {
            nullPostMessage(wmKeyDown, vkEscape);
            nullPostMessage(wmKeyDown, vkF12);
        }
    };
    runIntro();
    EXPECT_EQ(fakeScene().framesDrawn, 2);
    // Adding 1 moves the search past the first drawScene, so the result is the second and last
    // frame. The slice below starts one entry further on and holds only what followed that frame.
    const long lastFrame = find("drawScene", find("drawScene") + 1);
    const Calls all = calls();
    const Calls afterLastFrame(all.begin() + lastFrame + 1, all.end());
    EXPECT_EQ(std::count(afterLastFrame.begin(), afterLastFrame.end(), "swapBuffers"), 0);
    EXPECT_EQ(std::count(afterLastFrame.begin(), afterLastFrame.end(), fullscreenCreate), 1);
    // One is the original window, closed for the switch, and the other is its fullscreen
    // replacement, closed when the loop ends.
    EXPECT_EQ(std::count(afterLastFrame.begin(), afterLastFrame.end(), "destroyWindow"), 2);
    EXPECT_EQ(count("music PLAY 3073"), 2);
    EXPECT_EQ(count("music STOP 0"), 2);
    EXPECT_EQ(fullscreen, 1);
    EXPECT_EQ(nullWindow().cursorHidden, 0);
}

TEST_F(ShellTest, FailedRecreationAfterF12EndsTheLoopWithNoFurtherTeardown) {
    fullscreen = 0;
    // The refusal is set up during frame 1, after the first display has been created, so it
    // affects only the switch that follows frame 2.
    fakeScene().onFrame = [](int frame) {
        if (frame == 1) {
            nullWindow().displayModeResult = -2;
            nullWindow().messageBoxAnswers = {idNo};
            nullPostMessage(wmKeyDown, vkF12);
        }
    };
    runIntro();
    EXPECT_EQ(fakeScene().framesDrawn, 2);
    // Another teardown would at least log unregisterWindowClass, so the message box being last
    // shows that none ran.
    EXPECT_EQ(calls().back(), "messageBox ERROR Program will now close");
    // The single stop comes from the original window; the refused display never got as far as a
    // window or a song.
    EXPECT_EQ(count("music STOP 0"), 1);
}

// Yes to the fallback question after F12 leaves the mode at windowed, so the next F12 asks for
// fullscreen again.
TEST_F(ShellTest, F12IntoARefusedModeAndYesStaysWindowedUntilTheNextF12) {
    fullscreen = 0;
    // A key posted during a frame is recorded before the next frame and acted on after it.
    fakeScene().onFrame = [](int frame) {
        // The refused switch happens after frame 2, so frame 3 is the first drawn in the fallback
        // window. The second F12 takes effect after frame 4, and Escape from frame 5 ends the loop
        // after frame 6.
        if (frame == 1) {
            nullWindow().displayModeResult = -2;
            nullWindow().messageBoxAnswers = {idYes};
            nullPostMessage(wmKeyDown, vkF12);
        } else if (frame == 3) {
            EXPECT_EQ(fullscreen, 0);
            nullWindow().displayModeResult = dispChangeSuccessful;
            nullPostMessage(wmKeyDown, vkF12);
        } else if (frame == 5) {
            nullPostMessage(wmKeyDown, vkEscape);
        }
    };
    runIntro();
    EXPECT_EQ(fakeScene().framesDrawn, 6);
    EXPECT_EQ(count("changeDisplayMode 640 480 16"), 2);
    EXPECT_EQ(count(windowedCreate), 2);
    EXPECT_EQ(count(fullscreenCreate), 1);
    // The search starts at the first mode change, which skips the window the loop opened with and
    // finds the fallback window. That one must come before the fullscreen window of the second
    // F12.
    EXPECT_LT(find(windowedCreate, find("changeDisplayMode")), find(fullscreenCreate));
    EXPECT_EQ(nullWindow().messageBoxes.size(), 1u);
    EXPECT_EQ(fullscreen, 1);
    EXPECT_EQ(nullWindow().cursorHidden, 0);
}

TEST_F(ShellTest, F1TogglesDetailsFromTheNextFrameOn) {
    std::vector<int> seen;
    // Keys are written straight into the array here, so they act after the same frame instead of
    // one frame later. F1 in frame 2 shows from frame 3, F1 in frame 4 from frame 5, and Escape
    // ends the loop after frame 6.
    fakeScene().onFrame = [&seen](int frame) {
        seen.push_back(showDetails);
        if (frame == 2 || frame == 4) {
            keyDown[vkF1] = 1;  // as if held down through the frame
        }
        if (frame == 6) {
            keyDown[vkEscape] = 1;
        }
    };
    runIntro();
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(keyDown[vkF1], 0);
}

TEST_F(ShellTest, CloseRequestEndsTheLoopThroughTheQuitMessage) {
    fakeScene().onFrame = [](int frame) {
        if (frame == 1) {
            nullPostMessage(wmClose);
        }
    };
    runIntro();
    // The quit message is read while the queue is drained, before another frame is drawn. A posted
    // Escape would have cost one more frame, because keys are acted on after drawing.
    EXPECT_EQ(fakeScene().framesDrawn, 1);
    const long quit = find("postQuitMessage 0");
    ASSERT_GE(quit, 0);
    // The close request only asks for the quit; the window itself goes later, in the teardown
    // after the loop.
    EXPECT_LT(quit, find("destroyWindow"));
    EXPECT_EQ(count("music STOP 0"), 1);
    EXPECT_EQ(mainWindow, nullptr);
}

// A burst of messages is drained before the next frame.
TEST_F(ShellTest, QueuedMessagesAreAllHandledBeforeTheNextFrame) {
    fakeScene().onFrame = [](int frame) {
        if (frame == 1) {
            // The mouse moves do nothing without a drag and only stand in the queue ahead of
            // Escape. A loop reading one message per frame would reach Escape before frame 7, not
            // before frame 2.
            for (int i = 0; i < 5; ++i) {
                nullPostMessage(wmMouseMove);
            }
            nullPostMessage(wmKeyDown, vkEscape);
        }
    };
    runIntro();
    EXPECT_EQ(fakeScene().framesDrawn, 2);
    EXPECT_EQ(count("swapBuffers"), 1);
}

TEST_F(ShellTest, SystemCommandsAndSystemKeysAreSwallowed) {
    ASSERT_TRUE(createDisplay(introTitle, 640, 480, 16, 0));
    nullWindow().calls.clear();
    // The last value is outside the four named commands, which shows that swallowing is not
    // limited to those.
    for (const std::uintptr_t command : {scClose, scKeyMenu, scScreenSave, scMonitorPower, std::uintptr_t{0xF020}}) {
        EXPECT_EQ(windowProc(mainWindow, wmSysCommand, command, 0), 0);
    }
    EXPECT_TRUE(calls().empty());  // no default handling, no quit

    // Keys with Alt arrive as system keys: default handling, never the key array.
    windowProc(mainWindow, wmSysKeyDown, vkF4, 1 << 29);
    windowProc(mainWindow, wmSysKeyDown, vkF10, 0);
    EXPECT_EQ(keyDown[vkF4], 0);
    EXPECT_EQ(keyDown[vkF10], 0);
    // The log gives the message number in decimal: 260 is wmSysKeyDown, passed on once for each
    // key. The 6 below is wmActivate, which the procedure answers itself.
    EXPECT_EQ(count("defaultWindowProc 260"), 2);
    EXPECT_EQ(windowProc(mainWindow, wmActivate, 1, 0), 0);
    EXPECT_EQ(count("defaultWindowProc 6"), 0);
    destroyDisplay();
}

TEST_F(ShellTest, KeyArrayFollowsKeyMessagesWithinItsBounds) {
    struct Case {
        std::uint32_t message;
        std::uintptr_t key;
        std::uint8_t expected;
    };
    // The cases run in order on the same array, with no reset between them. They leave 0x41 and
    // 0x00 released and 0xFF held, and 0x00 and 0xFF are the two ends of the accepted range.
    const Case cases[] = {
        {wmKeyDown, 0x41, 1}, {wmKeyDown, 0x41, 1},  // auto-repeat sets it again
        {wmKeyUp, 0x41, 0},   {wmKeyDown, 0x00, 1}, {wmKeyDown, 0xFF, 1}, {wmKeyUp, 0x00, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        keyMessage(c.message, c.key);
        EXPECT_EQ(keyDown[c.key], c.expected);
    }
    // Codes of 256 and more are ignored, whatever their low byte.
    const auto before = keyDown;
    // If only the low byte were used, 0x100 and 0x141 would land on 0x00 and 0x41, both 0 at this
    // point, and the final key-down would leave them at 1.
    for (const std::uintptr_t key : {std::uintptr_t{0x100}, std::uintptr_t{0x141}, ~std::uintptr_t{0}}) {
        keyMessage(wmKeyDown, key);
        keyMessage(wmKeyUp, key);
        keyMessage(wmKeyDown, key);
    }
    EXPECT_EQ(keyDown, before);
}

TEST_F(ShellTest, DragMovesTheWindowByTheCursorTravelSinceTheLastStep) {
    ASSERT_TRUE(createDisplay(introTitle, 640, 480, 16, 0));
    // The rectangle gives edges, not a size: 740 - 100 and 580 - 100 are the 640 by 480 that each
    // move has to keep.
    nullWindow().windowRect = ScreenRect{100, 100, 740, 580};
    nullWindow().calls.clear();

    windowProc(mainWindow, wmMouseMove, 0, 0);  // not dragging: nothing
    nullWindow().cursor = ScreenPoint{300, 300};
    windowProc(mainWindow, wmLButtonDown, 1, 0x00050005);  // client position ignored
    EXPECT_EQ(dragging, 1);
    // The cursor went 40 right and 20 down from 300, 300, so the window goes from 100, 100 to 140,
    // 120. The next step is measured from this point: -10 and +15 give 130, 135. The last, -350
    // and 0, gives -220, 135.
    nullWindow().cursor = ScreenPoint{340, 320};
    windowProc(mainWindow, wmMouseMove, 1, 0);
    nullWindow().cursor = ScreenPoint{330, 335};
    windowProc(mainWindow, wmMouseMove, 1, 0);
    nullWindow().cursor = ScreenPoint{-20, 335};  // cursor left of the screen edge
    windowProc(mainWindow, wmMouseMove, 1, 0);
    windowProc(mainWindow, wmLButtonUp, 0, 0);
    nullWindow().cursor = ScreenPoint{0, 0};
    windowProc(mainWindow, wmMouseMove, 0, 0);

    const Calls expected = {"moveWindow 140 120 640 480", "moveWindow 130 135 640 480", "moveWindow -220 135 640 480"};
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(dragging, 0);
    // The origin still holds the last cursor position of the drag; the move to 0, 0 after the
    // button was released did not change it.
    EXPECT_EQ(dragOrigin.x, -20);
    destroyDisplay();
}

TEST_F(ShellTest, OnePlayPerWindowAndStopOnlyAfterPlay) {
    // The procedure is driven directly, without a window. A destroy with no song started must send
    // no stop, and repeated create or destroy messages must not play or stop twice.
    windowProc(nullptr, wmDestroy, 0, 0);
    EXPECT_EQ(count("music STOP 0"), 0);
    windowProc(nullptr, wmCreate, 0, 0);
    windowProc(nullptr, wmCreate, 0, 0);
    EXPECT_EQ(count("music PLAY 3073"), 1);
    windowProc(nullptr, wmDestroy, 0, 0);
    windowProc(nullptr, wmDestroy, 0, 0);
    EXPECT_EQ(count("music STOP 0"), 1);
}

// resizeScene against a real GL context: height 0 becomes 1, and an aspect of 0 goes to
// gluPerspective unchanged (which then leaves the projection alone).
TEST_F(ShellTest, ResizeSetsViewportAndPerspective) {
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    ASSERT_NE(context, nullptr);
    // OSMesa draws into this memory, so it must stay alive for as long as the context is current.
    std::vector<unsigned char> buffer(64 * 64 * 4);
    ASSERT_TRUE(OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, 64, 64));

    struct Case {
        int width;
        int height;
        GLint viewportHeight;
        double xScale;  // projection[0][0]
        double yScale;  // projection[1][1]
    };
    // This is the cotangent of half a 45 degree field of view, about 2.414. gluPerspective puts it
    // in the y scale and divides it by the aspect for the x scale.
    const double f = 1.0 / std::tan(22.5 * 3.14159265358979323846 / 180.0);
    // An aspect of 640 / 480 gives f x 0.75, and height 0 taken as 1 gives f / 640. With width 0
    // the aspect is 0 and gluPerspective returns early, so both scales stay at the 1.0 of the
    // identity matrix.
    const Case cases[] = {{640, 480, 480, f * 0.75, f}, {640, 0, 1, f / 640.0, f}, {0, 0, 1, 1.0, 1.0}};
    for (const Case& c : cases) {
        // Packs both sizes into one number for the failure message: 640 by 480 reads 6400480.
        SCOPED_TRACE(c.width * 10000 + c.height);
        resizeScene(c.width, c.height);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.viewportHeight);
        GLdouble projection[16] = {};
        // GL stores matrices by column, so elements 0 and 5 are the x and y scales on the
        // diagonal.
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        EXPECT_NEAR(projection[0], c.xScale, 1e-5);
        EXPECT_NEAR(projection[5], c.yScale, 1e-5);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        // The modelview matrix must be selected again afterwards, or the matrix calls of later
        // drawing would alter the projection.
        EXPECT_EQ(mode, GL_MODELVIEW);
    }

    // A size message carries the width in the low and the height in the high word, both
    // unsigned: 0x8000 is 32768 and 0xC000 is 49152, never negative.
    const struct {
        std::intptr_t lParam;
        // 0x01E00280 is 640 by 480. 0x40008000 is 32768 by 16384, an aspect of 2, and 0xC0004000
        // is 16384 by 49152, an aspect of 1/3. Reading a word as signed would turn the scale
        // negative.
        double xScale;
    } messages[] = {{0x01E00280, f * 0.75}, {static_cast<std::intptr_t>(0x40008000u), f / 2.0},
                    {static_cast<std::intptr_t>(0xC0004000u), f * 3.0}};
    for (const auto& m : messages) {
        SCOPED_TRACE(m.lParam);
        EXPECT_EQ(windowProc(nullptr, wmSize, 0, m.lParam), 0);
        // Only the projection is compared, since GL silently clamps a viewport to the limits of
        // the implementation, which sizes like these may exceed.
        GLdouble projection[16] = {};
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        EXPECT_NEAR(projection[0], m.xScale, 1e-5);
        EXPECT_NEAR(projection[5], f, 1e-5);
    }
    // The context is released before it is destroyed and before the buffer it draws into goes out
    // of scope.
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(context);
}

}  // namespace
