// Helpers of the FFT tests: the thread's table cache, an independent
// double-precision reference transform and the error bound.
#pragma once

#include <math.h>
#include <stdint.h>

#include <complex>
#include <utility>
#include <random>
#include <vector>

#include "../../src/fft/fft_internal.h"
#include "context.h"
#include "bit_reversal.h"
#include "reference_dft.h"
#include "zeb_test.h"

namespace fftest {

using zebtest::Cd;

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

// The reference of a transform with FFT_FORWARD (forward) or the unscaled
// inverse; small sizes by the direct sum.
inline std::vector<Cd> reference(const std::vector<FloatComplex>& x, bool forward) {
    const int sign = forward ? -1 : 1;
    std::vector<Cd> a(x.size());
    for (size_t i = 0; i < x.size(); ++i) a[i] = Cd(x[i].re, x[i].im);
    if (x.size() <= 512) return zebtest::directDft(a, sign);
    zebtest::radix2Dft(a, sign);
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

// A tier test that starts and ends with an empty table cache of this thread
// and no injected allocation failures.
class CacheTest : public zebtest::TierTest {
  protected:
    void SetUp() override {
        zebtest::TierTest::SetUp();
        clearCache();
    }
    void TearDown() override {
        zebTestFailAllocations(0, 0);
        clearCache();
        zebtest::TierTest::TearDown();
    }
    int limit() const { return directLimit(tier()); }
};

}  // namespace fftest
