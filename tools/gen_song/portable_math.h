// Sine, exponential and noise for the content generators, built from plain double additions and
// multiplications only, so that the generated bitmaps and song come out byte for byte the same on
// every machine and compiler (libm results may differ in the last bit between systems).
#pragma once

#include <cstdint>

namespace duskwind {

constexpr double portablePi = 3.14159265358979323846;

// sin(x) for any finite x: reduced to [-pi, pi], then an odd Taylor series of 12 terms.
inline double portableSin(double x) {
    const double twoPi = 2.0 * portablePi;
    double turns = x / twoPi;
    double whole = static_cast<double>(static_cast<std::int64_t>(turns < 0 ? turns - 0.5 : turns + 0.5));
    double r = x - whole * twoPi;
    double term = r;
    double sum = r;
    double square = r * r;
    for (int k = 1; k < 12; ++k) {
        term = -term * square / static_cast<double>((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

inline double portableCos(double x) { return portableSin(x + portablePi / 2.0); }

// e^x for x within about -700..700: x is halved until small, the series summed, then squared back.
inline double portableExp(double x) {
    int halvings = 0;
    double r = x;
    while (r > 0.5 || r < -0.5) {
        r /= 2.0;
        ++halvings;
    }
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 18; ++k) {
        term = term * r / static_cast<double>(k);
        sum += term;
    }
    for (int i = 0; i < halvings; ++i) sum *= sum;
    return sum;
}

// 2^x, through the exponential.
inline double portablePow2(double x) { return portableExp(x * 0.69314718055994530942); }

// Square root by Newton steps from a power-of-two start, for x >= 0.
inline double portableSqrt(double x) {
    if (x <= 0.0) return 0.0;
    double guess = 1.0;
    while (guess * guess < x) guess *= 2.0;
    for (int i = 0; i < 60; ++i) {
        double next = 0.5 * (guess + x / guess);
        if (next == guess) break;
        guess = next;
    }
    return guess;
}

// Angle of (x, y) in (-pi, pi], from a series for atan on |t| <= tan(pi/12) after reductions.
inline double portableAtan(double t) {
    bool negative = t < 0;
    if (negative) t = -t;
    bool inverted = t > 1.0;
    if (inverted) t = 1.0 / t;
    // atan(t) = pi/6 + atan((t - k) / (1 + k t)) with k = tan(pi/6), for t above tan(pi/12).
    const double k = 0.57735026918962576451;
    bool shifted = t > 0.26794919243112270647;
    if (shifted) t = (t - k) / (1.0 + k * t);
    double square = t * t;
    double term = t;
    double sum = t;
    for (int n = 1; n < 20; ++n) {
        term = -term * square;
        sum += term / static_cast<double>(2 * n + 1);
    }
    if (shifted) sum += portablePi / 6.0;
    if (inverted) sum = portablePi / 2.0 - sum;
    return negative ? -sum : sum;
}

inline double portableAtan2(double y, double x) {
    if (x > 0) return portableAtan(y / x);
    if (x < 0) return y >= 0 ? portableAtan(y / x) + portablePi : portableAtan(y / x) - portablePi;
    if (y > 0) return portablePi / 2.0;
    if (y < 0) return -portablePi / 2.0;
    return 0.0;
}

// A small seeded generator (xorshift32): the same sequence everywhere.
struct NoiseState {
    std::uint32_t state;
};

inline std::uint32_t nextNoise(NoiseState* noise) {
    std::uint32_t x = noise->state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noise->state = x;
    return x;
}

// Uniform in [-1, 1).
inline double noiseValue(NoiseState* noise) {
    return static_cast<double>(nextNoise(noise) >> 8) / 8388608.0 - 1.0;
}

}  // namespace duskwind
