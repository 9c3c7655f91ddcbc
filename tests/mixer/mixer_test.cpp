// The mixer against a plain scalar rendering of its arithmetic, one frame at a time: per-frame
// position updates, the boundary count, the ramps, the loop handling as repeated loops, and the
// conversion to 16-bit. The product's vectorised paths must match it bit for bit.
#include "mixer/mixer.h"

#include <gtest/gtest.h>

#include <memory>

#include "music/unrolled_loop.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

using namespace duskwind;

namespace {

// The player whose voices and ramp constants the cases set and mix.
Player mixPlayer{};

constexpr double gainScaleRef = 0.003921568859368563;  // the float nearest 1/255

// A sample whose data block is exactly length + 8 frames, so that ASan sees any read beyond it.
struct TestSample {
    std::vector<std::int16_t> frames;
    Sample sample{};

    TestSample(std::vector<std::int16_t> played, std::uint8_t loopMode, std::uint32_t loopStart,
               std::uint32_t loopLength) {
        frames = played;
        frames.resize(played.size() + 8, 0);
        sample.data = frames.data();
        sample.length = static_cast<std::uint32_t>(played.size());
        sample.loopStart = loopStart;
        sample.loopLength = loopLength;
        sample.loopMode = loopMode;
        sample.bits = 16;
        const std::size_t end = loopStart + loopLength;
        if (loopMode == 2 && end < frames.size()) frames[end] = frames[loopStart];
        if (loopMode == 4 && end < frames.size() && end > 0) frames[end] = frames[end - 1];
    }
};

std::vector<std::int16_t> ramp(int count, int scale) {
    std::vector<std::int16_t> v(count);
    for (int i = 0; i < count; ++i) v[i] = static_cast<std::int16_t>(i * scale);
    return v;
}

std::uint64_t stepOf(double framesPerFrame) { return static_cast<std::uint64_t>(framesPerFrame * 4294967296.0); }

Voice playing(const Sample* sample, std::uint64_t step, std::uint8_t gain) {
    Voice v{};
    v.sample = sample;
    v.direction = 1;
    v.step = static_cast<std::int32_t>(step >> 32);
    v.stepFraction = static_cast<std::uint32_t>(step);
    v.leftGain = v.rightGain = v.lastLeftGain = v.lastRightGain = gain;
    v.currentLeftGain = v.currentRightGain = gain;
    return v;
}

void setMixConstants(std::int32_t length) {
    mixPlayer.rampLength = length;
    mixPlayer.invRampLength = 1.0f / static_cast<float>(length);
}

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetVoices(mixPlayer);
        setMixConstants(128);
    }
};

// ---- The scalar reference: the mixer's arithmetic, one frame at a time. ----
// Where the plain form would read outside the data (a distance already past the boundary, a
// step of 256 frames or more, whose shifted value would not fit the 32-bit count, and the frame
// before index 0) it takes the mixer's documented safe form instead.

struct Reference {
    bool readOutside = false;

    double frame(const Sample& s, std::int64_t i) {
        // The frame before index 0 stands in as frame 0, as in the product.
        if (i == -1) i = 0;
        if (i < 0 || i >= std::int64_t{s.length} + 8) {
            readOutside = true;
            return 0;
        }
        return s.data[i];
    }

    void mix(Voice& v, float* buffer, int frames) {
        int cursor = 0;
        while (cursor < frames && v.sample) {
            const Sample& s = *v.sample;
            const std::int64_t E = std::int64_t{s.loopStart} + s.loopLength;
            const std::int64_t B = s.loopStart;
            std::int64_t P = static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v.position)) << 32) |
                             v.positionFraction;
            const std::int64_t S = (static_cast<std::int64_t>(v.step) << 32) | v.stepFraction;
            const bool forward = v.direction == 1;

            std::int64_t n = frames - cursor;
            bool boundary = false;
            const std::int64_t D = forward ? (E << 32) - P : P - (B << 32);
            if (D < 0) {
                n = 0;  // past the boundary already: handled at once
                boundary = true;
            } else if ((static_cast<std::uint64_t>(D) >> 32) < (1u << 24)) {
                const std::uint64_t d8 = static_cast<std::uint64_t>(D) >> 8;
                // The step's shifted value is kept whole (steps of 256 frames per frame or more).
                const std::uint64_t s8 = static_cast<std::uint64_t>(S) >> 8;
                bool counted = d8 == 0 || s8 != 0;
                std::uint64_t k = 0;
                if (d8 != 0 && s8 != 0) {
                    k = d8 / s8 + (d8 % s8 != 0 ? 1 : 0);
                    counted = k <= 0xFFFFFFFFull;
                }
                if (counted && static_cast<std::int64_t>(k) <= n) {
                    n = static_cast<std::int64_t>(k);
                    boundary = true;
                }
            }
            const std::int64_t n0 = n;

            bool ramped = false;
            std::int64_t c = 0;
            float dL = 0, dR = 0;
            if (v.rampRemaining > 0 && v.leftGain == v.lastLeftGain && v.rightGain == v.lastRightGain) {
                ramped = true;
                c = v.rampRemaining;
            } else {
                v.lastLeftGain = v.leftGain;
                v.lastRightGain = v.rightGain;
                if (v.leftGain != v.currentLeftGain)
                    dL = static_cast<float>((v.leftGain - v.currentLeftGain) * gainScaleRef * double{mixPlayer.invRampLength});
                if (v.rightGain != v.currentRightGain)
                    dR = static_cast<float>((v.rightGain - v.currentRightGain) * gainScaleRef * double{mixPlayer.invRampLength});
                if (v.leftGain != v.currentLeftGain || v.rightGain != v.currentRightGain) {
                    ramped = true;
                    c = mixPlayer.rampLength;
                    v.rampRemaining = mixPlayer.rampLength;
                }
            }
            if (ramped) n = std::min(n, c);

            double gL = static_cast<float>(v.currentLeftGain * gainScaleRef);
            double gR = static_cast<float>(v.currentRightGain * gainScaleRef);
            for (std::int64_t f = 0; f < n; ++f) {
                const std::int64_t i = P >> 32;
                const double t = static_cast<double>(static_cast<std::uint32_t>(P) >> 1) * 4.656612873077393e-10;
                const double a = frame(s, i);
                const double value = a + t * (frame(s, i + 1) - a);
                float* out = buffer + 2 * (cursor + f);
                out[0] = static_cast<float>(out[0] + value * gL);
                out[1] = static_cast<float>(out[1] + value * gR);
                P &= ~std::int64_t{1};
                P = forward ? P + S : P - S;
                if (ramped) {
                    gL += dL;
                    gR += dR;
                }
            }
            cursor += static_cast<int>(n);
            auto store = [&] {
                v.position = static_cast<std::int32_t>(P >> 32);
                v.positionFraction = static_cast<std::uint32_t>(P);
            };
            if (ramped) {
                v.currentLeftGain = static_cast<std::uint8_t>(std::nearbyint(gL * 255));
                v.currentRightGain = static_cast<std::uint8_t>(std::nearbyint(gR * 255));
                v.rampRemaining -= static_cast<std::int32_t>(n);
                if (v.rampRemaining == 0 && n < n0) {
                    store();
                    continue;
                }
            }
            if (!boundary) {
                store();
                continue;
            }
            if (s.loopMode & 2) {
                std::int64_t pos = P >> 32;
                do pos -= s.loopLength;
                while (pos >= E);
                P = (pos << 32) | static_cast<std::uint32_t>(P);
                store();
            } else if (s.loopMode & 4) {
                if (forward) {
                    P = 2 * (E << 32) - P - 1;
                    v.direction = 2;
                } else {
                    P = 2 * (B << 32) - P - 1;
                    v.direction = 1;
                }
                while (true) {
                    if (v.direction == 2 && (P >> 32) < B) {
                        P = 2 * (B << 32) - P - 1;
                        v.direction = 1;
                    } else if (v.direction == 1 && (P >> 32) >= E) {
                        P = 2 * (E << 32) - P - 1;
                        v.direction = 2;
                    } else {
                        break;
                    }
                }
                store();
            } else {
                v.sample = nullptr;
                v.position = 0;
                v.positionFraction = 0;
            }
        }
    }
};

std::vector<float> mixOne(const Voice& voice, int frames, Voice* after = nullptr) {
    mixPlayer.voices[0] = voice;
    std::vector<float> buffer(2 * frames, 0.0f);
    mixVoices(mixPlayer, buffer.data(), frames);
    if (after) *after = mixPlayer.voices[0];
    return buffer;
}

int framesWithSound(const std::vector<float>& buffer) {
    int count = 0;
    for (std::size_t k = 0; k < buffer.size(); k += 2) count += buffer[k] != 0.0f ? 1 : 0;
    return count;
}

// Field by field: a copied Voice need not carry the padding bytes along.
auto fieldsOf(const Voice& v) {
    return std::tie(v.index, v.volume, v.frequency, v.panning, v.gainVolume, v.gainPanning, v.startOffset, v.sample,
                    v.leftGain, v.rightGain, v.position, v.positionFraction, v.stepFraction, v.step, v.direction,
                    v.lastLeftGain, v.lastRightGain, v.currentLeftGain, v.currentRightGain, v.rampRemaining);
}
bool sameVoice(const Voice& a, const Voice& b) { return fieldsOf(a) == fieldsOf(b); }

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

bool holdsNegativeZero(const std::vector<float>& buffer) {
    for (float f : buffer)
        if (std::bit_cast<std::uint32_t>(f) == 0x80000000u) return true;
    return false;
}

// Runs the body once in each mixer path this machine has, naming the path in failures.
template <class Body>
void inEveryPath(Body body) {
    const MixerPath before = currentMixerPath();
    for (const MixerPath path : {MixerPath::scalar, MixerPath::sse2, MixerPath::avx2, MixerPath::avx512}) {
        if (!selectMixerPath(path)) continue;
        SCOPED_TRACE(mixerPathName(path));
        body();
    }
    selectMixerPath(before);
}

// ---- Directed cases ----

TEST_F(MixerTest, GainScaleAndRampConstantsAreAsDefined) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(gainScaleRef)), 0x3B808081u);
    resetVoices(mixPlayer);
    for (int i = 0; i < voiceTableSize; ++i) {
        EXPECT_EQ(mixPlayer.voices[i].index, i);
        EXPECT_EQ(mixPlayer.voices[i].direction, 1);
        EXPECT_EQ(mixPlayer.voices[i].sample, nullptr);
        EXPECT_EQ(mixPlayer.voices[i].currentLeftGain, 0);
    }
}

// An unlooped sample ends after exactly the frames the boundary count gives, inside the buffer;
// then the voice is detached and the rest of the buffer receives nothing from it.
TEST_F(MixerTest, UnloopedSampleStopsAfterTheCountedFrames) {
    struct Case { double step; std::int32_t start; int expected; };
    const Case cases[] = {{1.0, 0, 10}, {0.75, 0, 14}, {2.5, 0, 4}, {3.0, 1, 3}, {0.1, 9, 11}};
    // 0.1 is held as 0x19999999 units, a little less: the eleventh frame is still inside.
    TestSample s(std::vector<std::int16_t>(10, 1000), 1, 0, 10);
    for (const Case& c : cases) {
        Voice v = playing(&s.sample, stepOf(c.step), 255);
        v.position = c.start;
        Voice after;
        const auto buffer = mixOne(v, 100, &after);
        EXPECT_EQ(framesWithSound(buffer), c.expected) << "step " << c.step;
        EXPECT_EQ(after.sample, nullptr);
        EXPECT_EQ(after.position, 0);
        EXPECT_EQ(after.positionFraction, 0u);
    }
}

TEST_F(MixerTest, ZeroFramesAndSilentSampleChangeNothingOrStopAtOnce) {
    TestSample s(ramp(16, 10), 1, 0, 16);
    mixPlayer.voices[3] = playing(&s.sample, stepOf(1.0), 255);
    const Voice before = mixPlayer.voices[3];
    float buffer[8] = {};
    mixVoices(mixPlayer, buffer, 0);
    mixVoices(mixPlayer, buffer, -5);
    EXPECT_TRUE(sameVoice(mixPlayer.voices[3], before));
    for (float f : buffer) EXPECT_EQ(f, 0.0f);

    // silentSample has no data at all: any read would fault.
    resetVoices(mixPlayer);
    Voice silent = playing(&silentSample, stepOf(1.0), 255);
    Voice after;
    const auto out = mixOne(silent, 50, &after);
    EXPECT_EQ(framesWithSound(out), 0);
    EXPECT_EQ(after.sample, nullptr);
    silent.position = -5;  // even from before its start
    mixOne(silent, 50, &after);
    EXPECT_EQ(after.sample, nullptr);
}

// With a step of 1.0 and fraction 0 every frame receives s[i] exactly (gain 255 is 1.0f); a
// forward loop with a step longer than the loop subtracts the loop length as often as needed.
TEST_F(MixerTest, ForwardLoopWrapsAsOftenAsTheStepNeeds) {
    TestSample s(ramp(8, 100), 2, 2, 3);  // loop frames 2..4, E = 5
    Voice v = playing(&s.sample, stepOf(7.0), 255);
    const auto buffer = mixOne(v, 7);
    const float expected[] = {0, 400, 200, 300, 400, 200, 300};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(buffer[2 * k], expected[k]) << "frame " << k;

    Voice unit = playing(&s.sample, stepOf(1.0), 255);
    const auto plain = mixOne(unit, 8);
    const float walk[] = {0, 100, 200, 300, 400, 200, 300, 400};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(plain[2 * k], walk[k]);
}

// A ping-pong voice that lands exactly on the loop end turns back one unit below it.
TEST_F(MixerTest, PingPongLandingOnTheEndContinuesBackward) {
    TestSample s(ramp(4, 100), 4, 0, 4);
    Voice v = playing(&s.sample, stepOf(1.0), 255);
    Voice after;
    mixOne(v, 4, &after);
    EXPECT_EQ(after.position, 3);
    EXPECT_EQ(after.positionFraction, 0xFFFFFFFFu);
    EXPECT_EQ(after.direction, 2);

    const auto buffer = mixOne(v, 9);
    const float expected[] = {0, 100, 200, 300, 300, 300, 200, 100, 0};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(buffer[2 * k], expected[k], 1e-4) << "frame " << k;
}

// A ramp from 0 to 255 starts at gain 0 and reaches 255 after exactly mixPlayer.rampLength frames. When a
// loop boundary cuts it after 64 frames, the gain holds at 128 for the remaining 64 frames and
// only then a new ramp towards 255 begins.
TEST_F(MixerTest, RampStartsHoldsAtABoundaryAndResumes) {
    TestSample flat(std::vector<std::int16_t>(512, 1000), 2, 0, 512);
    Voice v = playing(&flat.sample, stepOf(1.0), 0);
    v.leftGain = 255;
    Voice after;
    const auto whole = mixOne(v, 200, &after);
    EXPECT_EQ(whole[0], 0.0f);
    EXPECT_GT(whole[2 * 127], 990.0f);
    EXPECT_EQ(whole[2 * 128], 1000.0f);
    EXPECT_EQ(after.currentLeftGain, 255);
    EXPECT_EQ(after.rampRemaining, 0);
    EXPECT_EQ(whole[1], 0.0f);

    TestSample loop(std::vector<std::int16_t>(64, 1000), 2, 0, 64);
    Voice cut = playing(&loop.sample, stepOf(1.0), 0);
    cut.leftGain = 255;
    const auto split = mixOne(cut, 300, &after);
    const float held = static_cast<float>(1000.0 * static_cast<float>(128 * gainScaleRef));
    for (int k = 64; k < 128; ++k) ASSERT_EQ(split[2 * k], held) << "frame " << k;
    EXPECT_EQ(split[2 * 128], held);  // the new ramp's first frame still has the held gain
    EXPECT_GT(split[2 * 129], held);
}

TEST_F(MixerTest, ClipRoundsHalfToEvenAndClamps) {
    const float in[] = {32767.6f, 40000.0f, -40000.0f, 2.5f, 3.5f, -2.5f, -32768.6f, 1e30f, -0.5f, 0.5f, 1.5f, -1.5f,
                        32766.5f, -3.4e38f, 7.49f, -7.51f, 100.0f, -32767.5f};
    const std::int16_t expected[] = {32767, 32767, -32768, 2, 4, -2, -32768, 32767, 0, 0, 2, -2,
                                     32766, -32768, 7, -8, 100, -32768};
    // 13 frames: the 16-wide, the 8-wide and the single-value loops all take part.
    constexpr int values = 26;
    float input[values];
    std::int16_t want[values];
    for (int k = 0; k < values; ++k) {
        input[k] = in[(k * 7) % 18];
        want[k] = expected[(k * 7) % 18];
    }
    inEveryPath([&] {
        std::int16_t out[values];
        std::fill(std::begin(out), std::end(out), 1234);
        clipToInt16(out, input, values / 2);
        for (int k = 0; k < values; ++k) EXPECT_EQ(out[k], want[k]) << "value " << k;
    });

    std::int16_t untouched = 77;
    clipToInt16(&untouched, in, 0);
    clipToInt16(nullptr, in, 1);
    clipToInt16(&untouched, nullptr, 1);
    EXPECT_EQ(untouched, 77);
}

// Frames of a pass that end at every offset within the wide kernels' width: the leftover frames
// are covered by the pass's last four frames, worked out first and stored last (AVX2), or mixed
// at half width (SSE2); a pass of fewer than four frames goes frame by frame (AVX2). Nothing past
// the pass is read (the sample's data ends right after the frames read, ASan watches it) or
// written (the values past the buffer stay as they were).
TEST_F(MixerTest, LeftoverFramesFinishInsideTheWideKernels) {
    std::vector<std::int16_t> played(40);
    for (int k = 0; k < 40; ++k) played[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k * 811 - 16000);
    inEveryPath([&] {
        for (int frames = 1; frames <= 13; ++frames) {
            for (const std::uint8_t gain : {std::uint8_t{255}, std::uint8_t{77}}) {
                SCOPED_TRACE(frames);
                // One-shot sample whose end lies beyond the pass; the ramp case changes the left
                // gain over the whole pass.
                TestSample s(played, 1, 0, 40);
                Voice v = playing(&s.sample, stepOf(1.37), gain);
                v.positionFraction = 0x12345678u;
                v.leftGain = gain == 255 ? 255 : 3;
                Voice ref = v;
                std::vector<float> got(2 * frames + 8), want(2 * frames + 8);
                for (std::size_t k = 0; k < got.size(); ++k) got[k] = want[k] = static_cast<float>(k) * 0.75f;
                mixPlayer.voices[0] = v;
                mixVoices(mixPlayer, got.data(), frames);
                Reference reference;
                reference.mix(ref, want.data(), frames);
                EXPECT_TRUE(sameBits(got, want));
                EXPECT_TRUE(sameVoice(mixPlayer.voices[0], ref));
            }
        }
    });
}

// A ramp continuation (targets unchanged, frames of the ramp left) holds the gains reached. Its
// zero deltas change nothing, so the constant-gain kernels mix it: g + (+0.0) is g bit for bit
// for every gain a byte gives (all are +0.0 or positive, none is -0.0).
TEST_F(MixerTest, RampContinuationsMixAtTheGainsReached) {
    for (int c = 0; c < 256; ++c) {
        const double g = static_cast<float>(c * gainScaleRef);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(g + double{0.0f}), std::bit_cast<std::uint64_t>(g)) << c;
        EXPECT_FALSE(std::signbit(g)) << c;
    }
    TestSample loop(ramp(300, 97), 2, 10, 250);
    inEveryPath([&] {
        for (const int remaining : {1, 3, 64, 127}) {
            Voice v = playing(&loop.sample, stepOf(0.93), 0);
            v.leftGain = v.lastLeftGain = 200;
            v.rightGain = v.lastRightGain = 9;
            v.currentLeftGain = 131;
            v.currentRightGain = 40;
            v.rampRemaining = remaining;
            Voice ref = v;
            std::vector<float> want(2 * 300, 1.5f);
            Reference reference;
            reference.mix(ref, want.data(), 300);
            std::vector<float> got(2 * 300, 1.5f);
            mixPlayer.voices[0] = v;
            mixVoices(mixPlayer, got.data(), 300);
            EXPECT_TRUE(sameBits(got, want)) << remaining;
            EXPECT_TRUE(sameVoice(mixPlayer.voices[0], ref)) << remaining;
        }
    });
}

// A voice at both gains 0 that does not ramp is not mixed, only advanced: through loop wraps,
// ping-pong mirrors and the end of a one-shot sample, its position, direction and ramp state end
// exactly where the reference's frame-by-frame arithmetic leaves them. The skip is exact because
// x + v * 0 is x for every buffer value but -0.0, which no mix stores (see the reference test):
// the reference, which adds v * 0, leaves every value below, +0.0, subnormals and extremes
// included, as it was.
TEST_F(MixerTest, SilentVoicesAdvanceAndLeaveTheBufferAsItWas) {
    const float values[] = {0.0f, 1e-45f, -1e-45f, 1.17e-38f, -3.5f, 7.25f, 32767.0f, -40000.0f, 3.4e38f, -3.4e38f};
    TestSample once(ramp(200, 150), 1, 0, 200);
    TestSample forward(ramp(50, -300), 2, 7, 11);
    TestSample pingPong(ramp(50, 300), 4, 0, 13);
    inEveryPath([&] {
        for (const Sample* sample : {&once.sample, &forward.sample, &pingPong.sample}) {
            for (const double speed : {0.31, 1.0, 2.77, 19.5}) {
                for (const int remaining : {0, 60}) {
                    Voice v = playing(sample, stepOf(speed), 0);
                    v.positionFraction = 0x9E3779B9u;
                    v.rampRemaining = remaining;
                    Voice ref = v;
                    std::vector<float> before(2 * 500);
                    for (std::size_t k = 0; k < before.size(); ++k) before[k] = values[k % std::size(values)];
                    std::vector<float> want = before;
                    Reference reference;
                    reference.mix(ref, want.data(), 500);
                    EXPECT_TRUE(sameBits(want, before));
                    std::vector<float> got = before;
                    mixPlayer.voices[0] = v;
                    mixVoices(mixPlayer, got.data(), 500);
                    EXPECT_TRUE(sameBits(got, before)) << speed;
                    EXPECT_TRUE(sameVoice(mixPlayer.voices[0], ref)) << speed;
                }
            }
        }
    });
}

// Voices that cancel exactly (a sample and its negation at the same positions, at gain 255,
// which is 1.0f, so that each product is a float) sum to +0.0, never to -0.0, so the buffer a
// silent voice skips never holds one.
TEST_F(MixerTest, ExactCancellationStoresPositiveZero) {
    std::vector<std::int16_t> up(64), down(64);
    for (int k = 0; k < 64; ++k) {
        up[static_cast<std::size_t>(k)] = static_cast<std::int16_t>((k * 2654435761u >> 17) - 32767);
        down[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(-up[static_cast<std::size_t>(k)]);
    }
    TestSample a(up, 2, 0, 64), b(down, 2, 0, 64);
    inEveryPath([&] {
        mixPlayer.voices[0] = playing(&a.sample, stepOf(1.0), 255);
        mixPlayer.voices[1] = playing(&b.sample, stepOf(1.0), 255);
        std::vector<float> buffer(2 * 400, 0.0f);
        mixVoices(mixPlayer, buffer.data(), 400);
        EXPECT_TRUE(sameBits(buffer, std::vector<float>(2 * 400, 0.0f)));
        mixPlayer.voices[0] = mixPlayer.voices[1] = Voice{};
    });
}

// The wide kernels compute a ramp's gains as start + k * delta, the scalar path as the running sum
// start + delta + delta + ...; the two are the same doubles when every exact value start + k *
// delta, k = 0..length, is a double, which holds when each is a multiple of 2^-52 with at most 53
// bits, i.e. below 2 in magnitude. Checked for every ramp length up to the longest the render
// core gives and every change of gain (target - current). For each change the start gain grows
// with the current gain and the values run linearly in k, so their extremes lie at the lowest or
// highest current gain and at k = 0 or the length: checking those corners covers every gain pair
// and every k. Then, as a check of that reasoning, the running sum is compared with
// start + k * delta frame by frame for every gain pair at every ramp length up to 64 (rates up to
// 22.05 kHz), at 128 (44.1 kHz) and at 1114 (384 kHz).
TEST(MixerRamp, GainsAreExactForEveryRampLengthGainPairAndFrame) {
    // x as a whole number of 2^-52 units, when it is one.
    auto units = [](double x, std::int64_t& n) {
        const double scaled = x * 0x1p52;  // exact: x is below 2^11 in magnitude
        n = static_cast<std::int64_t>(scaled);
        return static_cast<double>(n) == scaled;
    };
    constexpr std::int64_t limit = std::int64_t{1} << 53;
    double start[256];
    std::int64_t startUnits[256];
    for (int c = 0; c < 256; ++c) {
        start[c] = static_cast<float>(c * gainScaleRef);
        ASSERT_TRUE(units(start[c], startUnits[c])) << c;
        if (c > 0) {
            ASSERT_GE(startUnits[c], startUnits[c - 1]);
        }
    }
    auto deltaOf = [](int change, float inverse) {
        return static_cast<double>(static_cast<float>(change * gainScaleRef * static_cast<double>(inverse)));
    };
    for (std::int64_t length = 1; length <= longestExactRamp; ++length) {
        const float inverse = 1.0f / static_cast<float>(length);
        for (int change = -255; change <= 255; ++change) {
            if (change == 0) continue;
            std::int64_t d;
            ASSERT_TRUE(units(deltaOf(change, inverse), d)) << length << " " << change;
            for (const int current : {std::max(0, -change), std::min(255, 255 - change)}) {
                for (const std::int64_t k : {std::int64_t{0}, length}) {
                    const std::int64_t value = startUnits[current] + k * d;
                    ASSERT_LE(value < 0 ? -value : value, limit) << length << " " << change << " " << current;
                }
            }
        }
    }
    std::vector<std::int64_t> literal;
    for (std::int64_t length = 1; length <= 64; ++length) literal.push_back(length);
    literal.push_back(128);
    literal.push_back(1114);
    for (const std::int64_t length : literal) {
        const float inverse = 1.0f / static_cast<float>(length);
        for (int change = -255; change <= 255; ++change) {
            if (change == 0) continue;
            const double delta = deltaOf(change, inverse);
            const int lowest = std::max(0, -change), count = 256 - std::abs(change);
            double sum[256];
            std::copy_n(start + lowest, count, sum);
            bool same = true;
            for (std::int64_t k = 0; k <= length; ++k) {
                const double step = static_cast<double>(k) * delta;
                for (int c = 0; c < count; ++c) {
                    same &= sum[c] == start[lowest + c] + step;
                    sum[c] += delta;
                }
            }
            ASSERT_TRUE(same) << length << " " << change;
        }
    }
}

// ---- Hardening ----

// A loop starting at frame 0 can leave the position a hair below 0 after a boundary; the frame
// before index 0 is taken as frame 0, so nothing is read before the data block.
TEST_F(MixerTest, FrameBeforeZeroReadsAsFrameZero) {
    TestSample s({500, 600, 700, 800}, 2, 0, 4);
    Voice v = playing(&s.sample, stepOf(1.0), 255);
    v.position = 2;
    v.positionFraction = 0xFFFFFF01u;  // one frame to the end, rounded count stops a hair short
    Voice after;
    const auto buffer = mixOne(v, 3, &after);
    EXPECT_EQ(buffer[2], 500.0f);  // position -1 + almost a frame: s[0] exactly
    EXPECT_EQ(after.position, 1);
}

TEST_F(MixerTest, MalformedVoicesStayInsideTheData) {
    // Loop reaching far past the data: played as if cut at the sample's length.
    TestSample past(ramp(8, 10), 2, 4, 100);
    // Loop of length 0 with a loop mode: stops instead of looping for ever.
    TestSample empty(ramp(8, 10), 2, 8, 0);
    TestSample pingEmpty(ramp(8, 10), 4, 3, 0);
    // Position already beyond the end of an unlooped sample.
    TestSample plain(ramp(8, 10), 1, 0, 8);

    Voice a = playing(&past.sample, stepOf(3.7), 255);
    Voice after;
    mixOne(a, 1000, &after);
    EXPECT_EQ(after.sample, &past.sample);
    EXPECT_GE(after.position, 3);
    EXPECT_LT(after.position, 8);

    for (const Sample* sample : {&empty.sample, &pingEmpty.sample}) {
        mixOne(playing(sample, stepOf(1.0), 255), 1000, &after);
        EXPECT_EQ(after.sample, nullptr);
    }

    Voice beyond = playing(&plain.sample, stepOf(1.0), 255);
    beyond.position = 5000;
    EXPECT_EQ(framesWithSound(mixOne(beyond, 100, &after)), 0);
    EXPECT_EQ(after.sample, nullptr);

    // Moving backward through a forward loop from far below it: only a ping-pong loop runs
    // backward, so the voice moves forward and comes back into its loop.
    TestSample both(ramp(8, 10), 6, 2, 4);  // both loop bits: the forward loop wins
    for (const Sample* sample : {&past.sample, &both.sample}) {
        Voice backwards = playing(sample, stepOf(2000.0), 255);
        backwards.position = -70000;
        backwards.direction = 2;
        mixOne(backwards, 100, &after);
        EXPECT_GE(after.position, 1);
        EXPECT_LT(after.position, 8);
    }

    // Positions at the ends of the 32-bit range: the distances to the loop points wrap as 64-bit
    // values instead of overflowing, and a looping voice comes back into its loop.
    TestSample ping(ramp(8, 10), 4, 2, 4);
    for (const Sample* sample : {&both.sample, &ping.sample}) {
        for (const std::int32_t position : {INT32_MIN, INT32_MIN + 3}) {
            Voice edge = playing(sample, stepOf(1.5), 255);
            edge.position = position;
            mixOne(edge, 50, &after);
            EXPECT_EQ(after.sample, sample);
            EXPECT_GE(after.position, 1);
            EXPECT_LT(after.position, 8);
        }
    }

    // A ramp length of 0 (a mix rate below 345 Hz) makes gains jump instead of hanging.
    mixPlayer.rampLength = 0;
    mixPlayer.invRampLength = INFINITY;
    Voice jump = playing(&plain.sample, stepOf(0.01), 0);
    jump.leftGain = 200;
    mixOne(jump, 50, &after);
    EXPECT_EQ(after.currentLeftGain, 200);
}

// Voices in any state a corrupted table could hold (loop bits in any mix, loops beyond the data,
// positions anywhere, any step and ramp count): mixing ends, and ASan sees no read outside the
// data blocks.
TEST_F(MixerTest, ArbitraryVoiceStatesEndAndStayInside) {
    std::mt19937 random(7);
    auto any = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
    };
    for (int round = 0; round < 300; ++round) {
        const int length = static_cast<int>(any(0, 64));
        TestSample s(ramp(length, 100), static_cast<std::uint8_t>(any(0, 7)), 0, 0);
        s.sample.loopStart = static_cast<std::uint32_t>(any(0, 80));
        s.sample.loopLength = static_cast<std::uint32_t>(any(0, 3) == 0 ? any(0, 0xFFFFFFFFll) : any(0, 80));
        if (length == 0 && any(0, 1)) s.sample.data = nullptr;
        Voice v{};
        v.sample = &s.sample;
        v.position = static_cast<std::int32_t>(any(0, 2) == 0 ? any(INT32_MIN, INT32_MAX) : any(-3, 90));
        v.positionFraction = static_cast<std::uint32_t>(random());
        v.step = static_cast<std::int32_t>(any(0, 3) == 0 ? any(INT32_MIN, INT32_MAX) : any(0, 40));
        v.stepFraction = static_cast<std::uint32_t>(random());
        v.direction = static_cast<std::int32_t>(any(-1, 3));
        v.leftGain = static_cast<std::uint8_t>(any(0, 255));
        v.currentLeftGain = static_cast<std::uint8_t>(any(0, 255));
        v.rampRemaining = static_cast<std::int32_t>(any(-5, 300));
        mixOne(v, static_cast<int>(any(1, 900)));
    }
}

// Huge steps across tiny loops: the modulo forms must give what the repeated forms give. Steps
// above 65535 frames per frame are what the sequencer sets for its highest notes at low mix rates
// (up to 2^31 / 1000 at 1000 Hz); they are played as set.
TEST_F(MixerTest, HugeStepsAcrossTinyLoopsMatchTheRepeatedForm) {
    TestSample forward(ramp(40, 7), 2, 5, 1);
    TestSample pingpong(ramp(40, 7), 4, 10, 3);
    for (const double speed : {40000.37, 70000.37, 2147483.5}) {
        for (const Sample* sample : {&forward.sample, &pingpong.sample}) {
            SCOPED_TRACE(speed);
            Voice v = playing(sample, stepOf(speed), 255);
            Voice ref = v;
            Reference reference;
            std::vector<float> expected(2 * 300, 0.0f);
            reference.mix(ref, expected.data(), 300);
            EXPECT_FALSE(reference.readOutside);
            inEveryPath([&] {
                Voice after;
                const auto got = mixOne(v, 300, &after);
                EXPECT_TRUE(sameBits(got, expected));
                EXPECT_TRUE(sameVoice(after, ref));
            });
        }
    }
}

// ---- Randomised comparison with the reference ----

// Random voices (fixed seed) over looped, ping-pong and one-shot samples, steps from a crawl to
// many frames per frame, pending and fresh ramps, silent voices, positions a whole number of
// steps (give or take one unit) before the loop boundary, loops starting at frame 0, buffers of
// odd and even lengths, and target gains that change between calls as the sequencer would change
// them. No mix stores -0.0.
void compareWithTheReference() {
    std::mt19937 random(20261220);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int ramp_ : {128, 23, 64}) {
        setMixConstants(ramp_);
        std::vector<TestSample> samples;
        samples.reserve(40);
        for (int k = 0; k < 40; ++k) {
            const int length = uniform(1, 3000);
            std::vector<std::int16_t> data(length);
            for (auto& f : data) f = static_cast<std::int16_t>(uniform(-32768, 32767));
            const int mode = std::array{1, 2, 4}[uniform(0, 2)];
            std::uint32_t start = 0, loopLength = static_cast<std::uint32_t>(length);
            if (mode != 1) {
                start = uniform(0, 3) == 0 ? 0 : static_cast<std::uint32_t>(uniform(0, length - 1));
                loopLength = static_cast<std::uint32_t>(uniform(1, length - static_cast<int>(start)));
            }
            samples.emplace_back(data, static_cast<std::uint8_t>(mode), start, loopLength);
        }
        for (int round = 0; round < 60; ++round) {
            Voice reference[mixedVoiceCount];
            for (int i = 0; i < mixedVoiceCount; ++i) {
                Voice& v = mixPlayer.voices[i];
                v = Voice{};
                v.index = i;
                v.direction = 1;
                if (uniform(0, 7) == 0) continue;  // some voices stay silent
                const TestSample& s = samples[uniform(0, 39)];
                v.sample = &s.sample;
                const double speeds[] = {0.002, 0.37, 1.0, 1.5, 3.99, 17.3, 250.0, 300.0, 4000.0};
                const std::uint64_t step =
                    stepOf(speeds[uniform(0, 8)]) + static_cast<std::uint64_t>(uniform(0, 1 << 30));
                v.step = static_cast<std::int32_t>(step >> 32);
                v.stepFraction = static_cast<std::uint32_t>(step);
                const std::uint32_t end = s.sample.loopStart + s.sample.loopLength;
                v.position = uniform(0, static_cast<int>(end) - 1);
                if (s.sample.loopMode != 1) v.position = std::max<std::int32_t>(v.position, s.sample.loopStart);
                v.positionFraction = static_cast<std::uint32_t>(random());
                if (s.sample.loopMode == 4 && uniform(0, 1)) v.direction = 2;
                if (uniform(0, 3) == 0) {
                    // Exactly k steps from the boundary in the voice's direction, or one unit off.
                    const std::int64_t k = uniform(1, 40), off = uniform(-1, 1);
                    const std::int64_t e = std::int64_t{end} << 32, b = std::int64_t{s.sample.loopStart} << 32;
                    const std::int64_t p = v.direction == 2 ? b + k * static_cast<std::int64_t>(step) + off
                                                            : e - k * static_cast<std::int64_t>(step) + off;
                    if (p >= b && p < e) {
                        v.position = static_cast<std::int32_t>(p >> 32);
                        v.positionFraction = static_cast<std::uint32_t>(p);
                    }
                }
                v.leftGain = static_cast<std::uint8_t>(uniform(0, 255));
                v.rightGain = static_cast<std::uint8_t>(uniform(0, 3) == 0 ? v.leftGain : uniform(0, 255));
                v.currentLeftGain = static_cast<std::uint8_t>(uniform(0, 1) ? v.leftGain : uniform(0, 255));
                v.currentRightGain = static_cast<std::uint8_t>(uniform(0, 255));
                v.lastLeftGain = uniform(0, 1) ? v.leftGain : static_cast<std::uint8_t>(uniform(0, 255));
                v.lastRightGain = v.rightGain;
                v.rampRemaining = uniform(0, 2) == 0 ? uniform(1, ramp_) : 0;
                if (uniform(0, 5) == 0) {
                    // Silent, or holding silence through the rest of a ramp.
                    v.leftGain = v.rightGain = v.currentLeftGain = v.currentRightGain = 0;
                    v.lastLeftGain = v.lastRightGain = 0;
                }
            }
            for (int i = 0; i < mixedVoiceCount; ++i) reference[i] = mixPlayer.voices[i];

            for (int call = 0; call < 4; ++call) {
                const int frames = uniform(1, 1200);
                std::vector<float> got(2 * frames), want(2 * frames);
                for (int k = 0; k < 2 * frames; ++k) got[k] = want[k] = static_cast<float>(uniform(-500, 500));
                mixVoices(mixPlayer, got.data(), frames);
                Reference ref;
                for (int i = 0; i < mixedVoiceCount; ++i)
                    if (reference[i].sample) ref.mix(reference[i], want.data(), frames);
                ASSERT_FALSE(ref.readOutside) << "round " << round;
                ASSERT_TRUE(sameBits(got, want)) << "ramp " << ramp_ << " round " << round << " call " << call;
                ASSERT_FALSE(holdsNegativeZero(got));
                for (int i = 0; i < mixedVoiceCount; ++i)
                    ASSERT_TRUE(sameVoice(mixPlayer.voices[i], reference[i])) << "voice " << i << " round " << round;
                for (int i = 0; i < mixedVoiceCount; ++i) {
                    if (uniform(0, 2) == 0) {
                        const auto gain = static_cast<std::uint8_t>(uniform(0, 255));
                        mixPlayer.voices[i].leftGain = reference[i].leftGain = gain;
                    }
                }
            }
        }
    }
}

TEST_F(MixerTest, MatchesTheScalarReferenceBitForBit) { inEveryPath(compareWithTheReference); }

// ---- Short forward loops played from their loop-unrolled copies ----

// A TestSample with its copy, released with it.
struct UnrolledSample {
    TestSample test;
    UnrolledSample(std::vector<std::int16_t> played, std::uint32_t loopStart, std::uint32_t loopLength)
        : test(std::move(played), 2, loopStart, loopLength) {
        unrollLoop(test.sample);
    }
    ~UnrolledSample() { releaseUnrolledLoop(test.sample); }
    UnrolledSample(const UnrolledSample&) = delete;
    UnrolledSample& operator=(const UnrolledSample&) = delete;
};

TEST(UnrolledLoop, CopiesHoldTheLoopRepeatedAndStayWithinTheBudget) {
    const struct {
        std::uint32_t start, length, frames;
        bool copied;
    } cases[] = {{0, 1, 10, true}, {5, 3, 10, true}, {40, 256, 300, true}, {40, 257, 300, false}, {0, 64, 64, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        UnrolledSample s(ramp(static_cast<int>(c.frames), 3), c.start, c.length);
        ASSERT_EQ(s.test.sample.unrolled != nullptr, c.copied);
        if (!c.copied) continue;
        const Sample& sample = s.test.sample;
        EXPECT_EQ(sample.unrolledFrames % c.length, 0u);
        EXPECT_GE(sample.unrolledFrames, unrolledLoopFrames);
        EXPECT_LT(sample.unrolledFrames, unrolledLoopFrames + c.length);
        for (std::uint32_t j = 0; j < sample.unrolledFrames + sampleGuardFrames; ++j)
            ASSERT_EQ(sample.unrolled[j], sample.data[c.start + j % c.length]) << j;
    }
    // Ping-pong loops and unlooped samples get none.
    TestSample pingPong(ramp(10, 3), 4, 2, 3), unlooped(ramp(10, 3), 1, 0, 10);
    EXPECT_EQ(unrolledLoopBytes(pingPong.sample), 0u);
    EXPECT_EQ(unrolledLoopBytes(unlooped.sample), 0u);
}

// A song whose every sample has a loop of 255 frames: the copies stop at the song's budget, in
// instrument and sample order, which is the bound on what they add to a loaded song's memory.
TEST(UnrolledLoop, ASongsCopiesStayWithinItsBudget) {
    constexpr int instruments = 8;
    std::vector<std::unique_ptr<TestSample>> samples;
    std::vector<Instrument> table(instruments);
    for (Instrument& instrument : table) {
        instrument.sampleCount = instrumentSampleSlots;
        for (Sample*& slot : instrument.samples) {
            samples.push_back(std::make_unique<TestSample>(ramp(300, 1), 2, 10, 255));
            slot = &samples.back()->sample;
        }
    }
    Song song{};
    song.instruments = table.data();
    song.instrumentCount = instruments;
    unrollShortLoops(song);
    std::size_t spent = 0;
    bool stopped = false;
    for (const auto& s : samples) {
        if (s->sample.unrolled) {
            EXPECT_FALSE(stopped) << "a copy after one the budget refused";
            spent += unrolledLoopBytes(s->sample);
        } else {
            stopped = true;
        }
    }
    EXPECT_TRUE(stopped);
    EXPECT_LE(spent, unrolledSongBudget);
    EXPECT_GT(spent + unrolledLoopBytes(samples.front()->sample), unrolledSongBudget);
    for (const auto& s : samples) releaseUnrolledLoop(s->sample);
}

// The boundary count of the pass loop (the distance and the step shifted right by 8, rounded up)
// against the exact count of frames below the loop end, for the first pass from P.
bool countsDiffer(std::int64_t P, std::uint64_t S, std::int64_t E) {
    const std::uint64_t D = static_cast<std::uint64_t>((E << 32) - P);
    const std::uint64_t d8 = D >> 8, s8 = S >> 8;
    const std::uint64_t counted = d8 == 0 ? 0 : (d8 + s8 - 1) / s8;
    const std::uint64_t even = S - (S & 1);
    const std::uint64_t exact = (D + static_cast<std::uint64_t>(P & 1) + even - 1) / even;
    return counted != exact;
}

// Voices on short forward loops with copies, against the scalar reference reading the sample's own
// data, bit for bit in the buffer and in every voice field, over calls of many lengths. The loops
// end a few frames before their samples, whose frames past the loop differ from its start, so that
// a frame read past the loop end shows. Among the states are many whose boundary count is one off
// the exact count (one frame mixed at or past the loop end, or a wrap one frame early): those
// must come out as the pass loop mixes them.
void compareUnrolledWithTheReference() {
    std::mt19937 random(2107);
    auto uniform = [&](std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(random); };
    std::vector<std::unique_ptr<UnrolledSample>> samples;
    for (std::uint32_t length : {1u, 2u, 3u, 7u, 16u, 64u, 100u, 128u, 255u, 256u}) {
        const std::uint32_t start = static_cast<std::uint32_t>(uniform(0, 1)) * 20;
        std::vector<std::int16_t> data(start + length + 3);
        for (auto& f : data) f = static_cast<std::int16_t>(uniform(-32768, 32767));
        samples.push_back(std::make_unique<UnrolledSample>(data, start, length));
        ASSERT_NE(samples.back()->test.sample.unrolled, nullptr);
    }
    int offByOne = 0;
    for (int round = 0; round < 400; ++round) {
        const Sample& s = samples[static_cast<std::size_t>(uniform(0, static_cast<std::int64_t>(samples.size()) - 1))]->test.sample;
        const std::int64_t B = s.loopStart, L = s.loopLength, E = B + L;
        std::uint64_t S = static_cast<std::uint64_t>(uniform(1 << 22, static_cast<std::int64_t>(L) << 32));
        S = (S & ~0xFFull) | static_cast<std::uint64_t>(uniform(0, 3) == 0 ? std::array{0, 1, 254, 255}[uniform(0, 3)] : uniform(0, 255));
        std::int64_t P = uniform(B << 32, (E << 32) - 1);
        if (uniform(0, 1)) P = (P & ~std::int64_t{1}) | static_cast<std::int64_t>(S & 1);
        if (uniform(0, 1)) {
            // A distance in the band where the two counts differ after j frames.
            const std::uint64_t s8 = S >> 8, odd = S & 1, even = S - odd;
            const std::int64_t j = uniform(1, std::max<std::int64_t>(1, std::min<std::int64_t>(200, (L << 32) / static_cast<std::int64_t>(S))));
            const std::uint64_t shifted = 256 * static_cast<std::uint64_t>(j) * s8 + 256;
            const std::uint64_t exact = static_cast<std::uint64_t>(j) * even - odd + 1;
            const std::uint64_t lo = std::min(shifted, exact), hi = std::max(shifted, exact);
            const std::uint64_t D = static_cast<std::uint64_t>(uniform(static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi)));
            const std::int64_t p = (E << 32) - static_cast<std::int64_t>((D & ~std::uint64_t{1}) | odd);
            if (p >= (B << 32)) P = p;
        }
        offByOne += countsDiffer(P, S, E) ? 1 : 0;
        Voice v = playing(&s, S, static_cast<std::uint8_t>(uniform(0, 255)));
        v.rightGain = v.lastRightGain = v.currentRightGain = static_cast<std::uint8_t>(uniform(0, 255));
        v.position = static_cast<std::int32_t>(P >> 32);
        v.positionFraction = static_cast<std::uint32_t>(P);
        Voice ref = v;
        mixPlayer.voices[0] = v;
        for (int call = 0; call < 6; ++call) {
            const int frames = static_cast<int>(uniform(1, 3000));
            std::vector<float> got(2 * static_cast<std::size_t>(frames)), want(got.size());
            for (std::size_t k = 0; k < got.size(); ++k) got[k] = want[k] = static_cast<float>(uniform(-500, 500));
            mixVoices(mixPlayer, got.data(), frames);
            Reference reference;
            reference.mix(ref, want.data(), frames);
            ASSERT_TRUE(sameBits(got, want)) << "round " << round << " call " << call << " loop " << L;
            ASSERT_TRUE(sameVoice(mixPlayer.voices[0], ref)) << "round " << round << " call " << call;
            if (uniform(0, 4) == 0) {
                // A new gain: the next call ramps, the one after plays from the copy again.
                const auto gain = static_cast<std::uint8_t>(uniform(0, 255));
                mixPlayer.voices[0].leftGain = ref.leftGain = gain;
            }
        }
    }
    EXPECT_GT(offByOne, 50);
}

TEST_F(MixerTest, ShortLoopsFromTheirCopiesMatchTheReferenceBitForBit) { inEveryPath(compareUnrolledWithTheReference); }

}  // namespace
