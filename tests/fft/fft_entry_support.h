// Helpers of the FFT tests: the thread's table cache, an independent
// double-precision reference transform and the error bound.
#pragma once

#include <math.h>
#include <stdint.h>

#include <complex>
#include <utility>
#include <random>
#include <vector>

#include "../../fft/fft_internal.h"
#include "context.h"
#include "bit_reversal.h"
#include "zeb_test.h"

namespace fftest {

using Cd = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;

inline zeb::ThreadContext* context() {
    return static_cast<zeb::ThreadContext*>(zebTestThreadContext());
}

// Empties every table slot and the FFT work buffer of this thread.
inline void clearCache() {
    zeb::fft::releaseAllTables(context());
    zeb::fft::releaseWorkBuffer(context(), zeb::fft::kFftWorkBufferSlot);
}

inline int cachedTableCount() {
    zeb::ThreadContext* c = context();
    int count = 0;
    for (int m = 0; m < zeb::kFftOrderSlots; ++m) {
        count += c->bitRevTables[m] != nullptr;
        count += c->largeTwiddleTables[m] != nullptr;
        count += c->twiddleTables[m] != nullptr;
        count += c->splitTwiddleTables[m] != nullptr;
    }
    return count;
}

inline int directLimit(int tier) { return tier == 5 ? 14 : 10; }

using zebtest::reverseBits;

// Direct DFT in long double (sign -1 forward), O(n^2), with the n roots of
// unity from cosl/sinl.
inline std::vector<Cd> directDft(const std::vector<FloatComplex>& x, int sign) {
    const size_t n = x.size();
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<long double> c(n), s(n);
    for (size_t t = 0; t < n; ++t) {
        const long double a = 2 * pi * static_cast<long double>(t) / static_cast<long double>(n);
        c[t] = cosl(a);
        s[t] = sign * sinl(a);
    }
    std::vector<Cd> out(n);
    for (size_t k = 0; k < n; ++k) {
        long double re = 0, im = 0;
        for (size_t j = 0; j < n; ++j) {
            const size_t t = (j * k) % n;
            re += x[j].re * c[t] - x[j].im * s[t];
            im += x[j].re * s[t] + x[j].im * c[t];
        }
        out[k] = Cd(static_cast<double>(re), static_cast<double>(im));
    }
    return out;
}

// Iterative radix-2 transform in double, each factor from cos/sin of its own
// angle; sign -1 forward, +1 inverse (unscaled).
inline void referenceFftInPlace(std::vector<Cd>& a, int sign) {
    const size_t n = a.size();
    int order = 0;
    while ((size_t{1} << order) < n) ++order;
    for (size_t i = 0; i < n; ++i) {
        const size_t r = reverseBits(static_cast<uint32_t>(i), order);
        if (i < r) std::swap(a[i], a[r]);
    }
    std::vector<Cd> w(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        const double angle = 2 * kPi * static_cast<double>(k) / static_cast<double>(n);
        w[k] = Cd(cos(angle), sign * sin(angle));
    }
    for (size_t len = 2; len <= n; len *= 2) {
        const size_t stride = n / len;
        for (size_t b = 0; b < n; b += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const Cd t = w[k * stride] * a[b + k + len / 2];
                a[b + k + len / 2] = a[b + k] - t;
                a[b + k] += t;
            }
    }
}

// The reference of a transform with FFT_FORWARD (forward) or the unscaled
// inverse; small sizes by the direct sum.
inline std::vector<Cd> reference(const std::vector<FloatComplex>& x, bool forward) {
    const int sign = forward ? -1 : 1;
    if (x.size() <= 512) return directDft(x, sign);
    std::vector<Cd> a(x.size());
    for (size_t i = 0; i < x.size(); ++i) a[i] = Cd(x[i].re, x[i].im);
    referenceFftInPlace(a, sign);
    return a;
}

inline std::vector<FloatComplex> randomSamples(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<FloatComplex> x(n);
    for (auto& v : x) v = FloatComplex{dist(rng), dist(rng)};
    return x;
}

inline double norm2(const std::vector<FloatComplex>& x) {
    double s = 0;
    for (const auto& v : x) s += static_cast<double>(v.re) * v.re + static_cast<double>(v.im) * v.im;
    return sqrt(s);
}

// Bound on each output's error: float rounding at every stage and in every
// factor grows with the number of stages and the input's energy.
inline double errorBound(const std::vector<FloatComplex>& x, int order) {
    const double eps = 1.0 / 16777216.0;  // 2^-24
    const int stages = order < 1 ? 1 : order;
    return 3.0 * norm2(x) * stages * eps + 1e-30;
}

}  // namespace fftest
