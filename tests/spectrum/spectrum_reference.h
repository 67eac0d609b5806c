// Bit-exact references of the Hann window's three methods (tier 0, the SSE
// tiers' short-window and long-window kernels) and of the magnitude's direct
// loop and block stages, each a literal reading of the method's steps: x87
// steps on the x87 at the precision control in force, SSE steps one SSE
// instruction at a time with the processor's own estimates.
#pragma once

#include <stdint.h>

#include <vector>

#include "HalvoZEB.h"
#include "sse_reference.h"
#include "x87_reference.h"

namespace spectrumref {

namespace x87 = zebtest::x87;
namespace sse = zebtest::sse;

inline uint32_t bitsOf(float f) { return __builtin_bit_cast(uint32_t, f); }
inline float floatOf(uint32_t b) { return __builtin_bit_cast(float, b); }

// ---- Hann window ----------------------------------------------------------------

// -2pi as the double 0xC01921FB54442D18.
constexpr uint64_t kMinusTwoPiBits = 0xC01921FB54442D18ull;
constexpr int32_t kShortWindowMax = 640;

// cos(-2pi/(n-1)): the x87 quotient and the x87 cosine.
inline long double stepCosine(int32_t n) {
    const long double quotient = x87::loadDouble(kMinusTwoPiBits) / static_cast<long double>(n - 1);
    return x87::cos(quotient);
}

// One part of a sample times an x87 weight, stored as single.
inline void x87Scale(float& part, long double w) { part = floatOf(x87::storeSingle(x87::loadSingle(bitsOf(part)) * w)); }
inline void x87ScaleSample(FloatComplex& z, long double w) {
    x87Scale(z.re, w);
    x87Scale(z.im, w);
}

// Tier 0: d_k = cos(2pi k/(n-1)) from d_0 = 1, d_-1 = c, multiplier 2c (c
// and 2c rounded to double), w = (1 - d_k) * 0.5 on sample k and then on its
// mirror; an odd window's middle sample is both, so it is scaled twice.
inline void genericHann(std::vector<FloatComplex>& v) {
    const int32_t n = static_cast<int32_t>(v.size());
    const uint64_t c = x87::storeDouble(stepCosine(n));
    long double twoC;
    {
        // The double c doubled and kept as a double: exact, whatever the
        // precision control in force.
        const x87::PrecisionScope extended(64);
        twoC = x87::loadDouble(x87::storeDouble(2.0L * x87::loadDouble(c)));
    }
    long double previous = x87::loadDouble(c);
    long double d = 1.0L;
    for (int32_t k = 0; k < (n + 1) / 2; ++k) {
        const long double w = (1.0L - d) * 0.5L;
        x87ScaleSample(v[k], w);
        x87ScaleSample(v[n - 1 - k], w);
        const long double next = twoC * d - previous;
        previous = d;
        d = next;
    }
}

// The long-window kernel: y_k = 0.5 cos(2pi k/(n-1)) from y_0 = 0.5, y_-1 = h,
// multiplier m (both doubles), w = 0.5 - y_k on the x87, for the n/2 pairs.
inline void longHann(std::vector<FloatComplex>& v, uint64_t h, uint64_t m) {
    const int32_t n = static_cast<int32_t>(v.size());
    long double previous = x87::loadDouble(h);
    long double y = 0.5L;
    const long double multiplier = x87::loadDouble(m);
    for (int32_t k = 0; k < n / 2; ++k) {
        const long double w = 0.5L - y;
        x87ScaleSample(v[k], w);
        x87ScaleSample(v[n - 1 - k], w);
        const long double next = multiplier * y - previous;
        previous = y;
        y = next;
    }
}

// The short-window kernel: the same recurrence from single-precision h and
// m, each y_k stored as single. Pairs in whole groups of four get the SSE
// weight (-y) + 0.5 and SSE products; the 0 to 3 pairs after the last whole
// group get 0.5 - y on the x87.
inline void shortHann(std::vector<FloatComplex>& v, uint32_t h, uint32_t m) {
    const int32_t n = static_cast<int32_t>(v.size());
    const int32_t pairs = n / 2;
    const int32_t grouped = pairs / 4 * 4;
    long double previous = x87::loadSingle(h);
    long double y = 0.5L;
    const long double multiplier = x87::loadSingle(m);
    for (int32_t k = 0; k < pairs; ++k) {
        const uint32_t ys = x87::storeSingle(y);
        FloatComplex* samples[2] = {&v[k], &v[n - 1 - k]};
        if (k < grouped) {
            const uint32_t w = sse::add(ys ^ 0x80000000u, 0x3F000000u);
            for (FloatComplex* z : samples) {
                z->re = floatOf(sse::mul(bitsOf(z->re), w));
                z->im = floatOf(sse::mul(bitsOf(z->im), w));
            }
        } else {
            const long double w = 0.5L - x87::loadSingle(ys);
            for (FloatComplex* z : samples) x87ScaleSample(*z, w);
        }
        const long double next = multiplier * y - previous;
        previous = y;
        y = next;
    }
}

// The whole window of `tier` in place, n >= 3.
inline void hann(int tier, std::vector<FloatComplex>& v) {
    const int32_t n = static_cast<int32_t>(v.size());
    if (tier == 0) {
        genericHann(v);
        return;
    }
    if (n == 3) {
        v[0] = FloatComplex{0.0f, 0.0f};
        v[2] = FloatComplex{0.0f, 0.0f};
        return;
    }
    const long double c = stepCosine(n);
    if (n <= kShortWindowMax) {
        shortHann(v, x87::storeSingle(0.5L * c), x87::storeSingle(2.0L * c));
    } else {
        uint64_t h, m;
        {
            // 0.5c and 2c rounded to double, whatever the precision control.
            const x87::PrecisionScope extended(64);
            h = x87::storeDouble(0.5L * c);
            m = x87::storeDouble(2.0L * c);
        }
        longHann(v, h, m);
    }
}

// ---- Magnitude -------------------------------------------------------------------

constexpr int32_t kBlock = 128;

// The direct loop: squares, sum and root on the x87, one rounding at the store.
inline uint32_t directMagnitude(const FloatComplex& z) {
    const long double re = x87::loadSingle(bitsOf(z.re));
    const long double im = x87::loadSingle(bitsOf(z.im));
    return x87::storeSingle(x87::sqrt(im * im + re * re));
}

// The first block stage (every tier): the sum of squares rounded to single.
inline uint32_t squaredMagnitude(const FloatComplex& z) {
    const long double re = x87::loadSingle(bitsOf(z.re));
    const long double im = x87::loadSingle(bitsOf(z.im));
    return x87::storeSingle(re * re + im * im);
}

inline uint32_t x87Root(uint32_t x) { return x87::storeSingle(x87::sqrt(x87::loadSingle(x))); }

// The SSE root stage's two ways: the estimate with one Newton step, for
// groups of positive normal finite values, and the exact root.
constexpr uint32_t kSmallestNormalBits = 0x00800000u;
constexpr uint32_t kLargestFiniteBits = 0x7F7FFFFFu;
inline bool ordinaryForEstimate(uint32_t x) { return x >= kSmallestNormalBits && x <= kLargestFiniteBits; }
inline uint32_t newtonRoot(uint32_t x) {
    const uint32_t r = sse::reciprocalSqrtEstimate(x);
    const uint32_t p = sse::mul(x, r);
    return sse::mul(sse::mul(sse::sub(0x40400000u, sse::mul(r, p)), 0x3F000000u), p);
}

// The runs of elements that the SSE root stage takes as one group, for a
// source and a destination at the given addresses (their low five bits
// decide): elements off their 4-byte alignment go by fours throughout;
// otherwise a single and a pair bring the destination to 16 bytes, four
// elements clear bit 4 of the source, then eights, then fours, a pair and a
// single. A source 4, 8 or 12 bytes past a 16-byte boundary is read in
// aligned blocks, and an eight-element step then also loads the block after
// its elements, so it goes on only while 12 minus that shift (in elements)
// are left.
struct RootGroup {
    int32_t first;
    int32_t count;
};

inline std::vector<RootGroup> rootGroups(uintptr_t src, uintptr_t dst, int32_t n) {
    std::vector<RootGroup> groups;
    int32_t i = 0;
    const auto take = [&](int32_t count) {
        groups.push_back({i, count});
        i += count;
    };
    const auto tail = [&] {
        while (n - i >= 4) take(4);
        if (n - i >= 2) take(2);
        if (n - i >= 1) take(1);
    };
    const auto at = [&](uintptr_t base) { return base + 4 * static_cast<uintptr_t>(i); };
    if (((src | dst) & 3) != 0) {
        tail();
        return groups;
    }
    if ((at(dst) & 4) != 0) take(1);
    if (n - i >= 2 && (at(dst) & 8) != 0) take(2);
    if ((at(dst) & 15) != 0) {
        if (n - i >= 1) take(1);
        return groups;
    }
    if ((at(src) & 16) != 0 && n - i >= 4) take(4);
    const int32_t shift = static_cast<int32_t>((at(src) >> 2) & 3);
    const int32_t eightNeeds = shift == 0 ? 8 : 12 - shift;
    while (n - i >= eightNeeds) take(8);
    tail();
    return groups;
}

// The SSE root stage on `in`, its source at `src` and its destination at
// `dst`: a group takes the estimate when all its elements are ordinary and
// the exact root otherwise. (Lanes of a short group that carry no data hold
// 3.0 and never force the exact root.)
inline std::vector<uint32_t> sseRootStage(const std::vector<uint32_t>& in, uintptr_t src, uintptr_t dst) {
    std::vector<uint32_t> out(in.size());
    for (const RootGroup& g : rootGroups(src, dst, static_cast<int32_t>(in.size()))) {
        bool ordinary = true;
        for (int32_t i = g.first; i < g.first + g.count; ++i) ordinary &= ordinaryForEstimate(in[i]);
        for (int32_t i = g.first; i < g.first + g.count; ++i)
            out[i] = ordinary ? newtonRoot(in[i]) : sse::sqrt(in[i]);
    }
    return out;
}

// The magnitude's scratch block lies on a 32-byte boundary, so the root
// stage's groups in a block follow the destination's address alone.
constexpr uintptr_t kScratchAddressPhase = 0;

// The magnitudes of `src` written to `mag` (whose address decides the SSE
// tiers' groups), as bits.
inline std::vector<uint32_t> magnitude(int tier, const std::vector<FloatComplex>& src, const float* mag) {
    const int32_t length = static_cast<int32_t>(src.size());
    std::vector<uint32_t> out(src.size());
    const int32_t blocks = length > kBlock ? length / kBlock : 0;
    for (int32_t b = 0; b < blocks; ++b) {
        std::vector<uint32_t> squares(kBlock);
        for (int32_t i = 0; i < kBlock; ++i) squares[i] = squaredMagnitude(src[b * kBlock + i]);
        std::vector<uint32_t> roots(kBlock);
        if (tier == 0)
            for (int32_t i = 0; i < kBlock; ++i) roots[i] = x87Root(squares[i]);
        else
            roots = sseRootStage(squares, kScratchAddressPhase, reinterpret_cast<uintptr_t>(mag + b * kBlock));
        for (int32_t i = 0; i < kBlock; ++i) out[b * kBlock + i] = roots[i];
    }
    for (int32_t k = blocks * kBlock; k < length; ++k) out[k] = directMagnitude(src[k]);
    return out;
}

}  // namespace spectrumref
