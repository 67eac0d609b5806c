// The wide form of tier 5's base-10 logarithm and exponential: the SSE2
// method of elem/sse.h with 8 lanes to a group. Every element goes through
// the same operations in the same order as there, and the elements that the
// SSE2 kernel hands to its x87 per-element method (the same ones, found by
// the same grouping) are handed to the same x87 method here, so the results
// are the same bits. Internal linkage.
#pragma once

#include "elem/sse.h"
#include "wide_lanes.h"

namespace zeb::ZEB_TIER {
namespace {

// ---- Base-10 logarithm ------------------------------------------------------

template <int W>
struct WideLogConstants {
    using F = FloatLanes<W>;
    F one, two, c0, c1, c2, c3, c4, ln2, log10e, significandMask, half, sqrtHalf, exponentLsb;
    WideLogConstants()
        : one(splatLanes<W>(0x3F800000u)), two(splatLanes<W>(0x40000000u)),
          c0(splatLanes<W>(0x40000000u)), c1(splatLanes<W>(0x3F2AAAAAu)),
          c2(splatLanes<W>(0x3ECCCD95u)), c3(splatLanes<W>(0x3E920CCAu)),
          c4(splatLanes<W>(0x3E7353DAu)), ln2(splatLanes<W>(0x3F317218u)),
          log10e(splatLanes<W>(0x3EDE5BD9u)), significandMask(splatLanes<W>(0x007FFFFFu)),
          half(splatLanes<W>(0x3F000000u)), sqrtHalf(splatLanes<W>(0x3F000000u | kSqrtHalfSignificand)),
          exponentLsb(splatLanes<W>(0x00800000u)) {}
};

// One group of W elements at g, as the SSE2 kernel's
// reduce and finish do it for four.
template <int W>
inline void log10Group(float* g, const WideLogConstants<W>& c) {
    using F = FloatLanes<W>;
    using I = IntLanes<W>;
    constexpr int kLanes = W;
    const I b = loadIntLanes<W>(g);
    unsigned flags = 0;
    F m;
    I k;
    if (__builtin_expect(allSet(greater(splatIntLanes<W>(-0x01000000), add(b, splatIntLanes<W>(0x7F800000)))), 1)) {
        k = sub(shiftRight<23>(add(b, splatIntLanes<W>(0x00800000 - static_cast<int>(kSqrtHalfSignificand)))),
                splatIntLanes<W>(127));
        m = bitOr(bitAnd(loadLanes<W>(g), c.significandMask), c.half);
        m = bitOr(m, bitAnd(lessThan(m, c.sqrtHalf), c.exponentLsb));
    } else {
        alignas(32) uint32_t mBits[kLanes];
        alignas(32) int32_t kLanesOf[kLanes];
        for (int lane = 0; lane < kLanes; ++lane)
            classifyLane(g + lane, mBits[lane], kLanesOf[lane], flags, 1u << lane);
        m = loadLanes<W>(reinterpret_cast<const float*>(mBits));
        k = loadIntLanes<W>(kLanesOf);
    }
    const F kf = toFloat(k);
    const F d = sub(m, c.one);
    const F t = add(m, c.one);
    F r = reciprocalEstimate(t);
    r = mul(r, sub(c.two, mul(t, r)));
    const F s = mul(d, r);
    const F z = mul(s, s);
    F poly = add(c.c3, mul(z, c.c4));
    poly = add(c.c2, mul(z, poly));
    poly = add(c.c1, mul(z, poly));
    poly = add(c.c0, mul(z, poly));
    const F result = mul(add(mul(kf, c.ln2), mul(s, poly)), c.log10e);
    if (__builtin_expect(flags == 0, 1)) {
        storeLanes(g, result);
    } else {
        alignas(32) uint32_t out[kLanes];
        storeAlignedLanes(reinterpret_cast<float*>(out), result);
        for (int lane = 0; lane < kLanes; ++lane)
            if (!(flags & (1u << lane))) storeFloatBits(g + lane, out[lane]);
    }
}

// The SSE2 kernel's groups of four cover [n % 4, n) from the top (all of it
// from n = 4 on) and its x87 method the first n % 4 elements (all n below
// 4); here the same range goes in groups of eight from the top, and a group
// of four where one is left.
inline void log10Avx2(float* vec, int32_t n) {
    const int32_t perElement = n < 4 ? n : n % 4;
    if (n >= 4) {
        prefetchNta(vec + n - (n >= 8 ? 8 : 4));
        const WideLogConstants<8> c8;
        int32_t i = n - 8;
        for (; i >= perElement; i -= 8) {
            prefetchBelow(vec, i);
            log10Group(vec + i, c8);
        }
        if (i + 4 >= perElement) log10Group(vec + i + 4, WideLogConstants<4>());
        // The upper halves are cleared before the x87 elements and the
        // return (the compiler's own placement misses the path through
        // the element loop).
        _mm256_zeroupper();
    }
    for (int32_t i = perElement - 1; i >= 0; --i) log10ElementSse(vec + i);
}

// ---- Exponential ------------------------------------------------------------

template <int W>
struct WideExpConstants {
    using F = FloatLanes<W>;
    F signMask, magic, log2e, negLn2High, ln2Low, ten, twelve, fifty, two;
    WideExpConstants()
        : signMask(splatLanes<W>(0x80000000u)), magic(splatLanes<W>(0x4B400000u)),
          log2e(splatLanes<W>(0x3FB8AA3Bu)), negLn2High(splatLanes<W>(0xBF318000u)),
          ln2Low(splatLanes<W>(0x395E8083u)), ten(splatLanes<W>(0x41200000u)),
          twelve(splatLanes<W>(0x41400000u)), fifty(splatLanes<W>(0x42480000u)),
          two(splatLanes<W>(0x40000000u)) {}
};

template <int W>
struct WideExpReduced {
    FloatLanes<W> even, odd, scale;
};

template <int W>
inline WideExpReduced<W> expReduceWide(FloatLanes<W> x, IntLanes<W> sign, const WideExpConstants<W>& c) {
    using F = FloatLanes<W>;
    using I = IntLanes<W>;
    const F signedMagic = bitOr(c.magic, bitAnd(x, c.signMask));
    const F shifted = add(mul(x, c.log2e), signedMagic);
    const F nf = sub(shifted, signedMagic);
    const I n = sub(bitXor(bitAnd(bitsOf(shifted), splatIntLanes<W>(0xFFFF)), sign), sign);
    WideExpReduced<W> v;
    v.scale = asFloatBits(add(shiftLeft<23>(n), splatIntLanes<W>(static_cast<int>(kSseOneBits))));
    const F r = add(add(mul(nf, c.negLn2High), x), mul(nf, c.ln2Low));
    const F r2Plus10 = add(mul(r, r), c.ten);
    v.even = mul(c.twelve, r2Plus10);
    v.odd = mul(r, add(r2Plus10, c.fifty));
    return v;
}

template <int W>
inline FloatLanes<W> expFinishWide(const WideExpReduced<W>& v, const WideExpConstants<W>& c) {
    using F = FloatLanes<W>;
    const F den = sub(v.even, v.odd);
    F q = reciprocalEstimate(den);
    q = mul(q, sub(c.two, mul(den, q)));
    return mul(mul(add(v.even, v.odd), q), v.scale);
}

template <int W>
inline IntLanes<W> ordinaryLanesWide(IntLanes<W> b, IntLanes<W> sign) {
    using I = IntLanes<W>;
    const I magnitude = bitAnd(b, splatIntLanes<W>(0x7FFFFFFF));
    const I limit = add(splatIntLanes<W>(kOverflowBits),
                        bitAnd(sign, splatIntLanes<W>(static_cast<int>(kUnderflowBits) - kOverflowBits)));
    return bitAnd(greater(magnitude, splatIntLanes<W>(static_cast<int>(kTinyBits))), greater(limit, magnitude));
}

// The SSE2 kernel's scan, decision for decision: where it takes a run of
// four ordinary neighbours as a group, and the next four too, this kernel
// takes the eight at once (or 32 in four groups); every other step is its.
inline void expAvx2(float* vec, int32_t n) {
    const WideExpConstants<8> c8;
    const WideExpConstants<4> c4;

    prefetchNta(vec + (n >= 8 ? n - 8 : 0));
    alignas(16) int32_t index[4];
    alignas(16) uint32_t xBits[4];
    int gathered = 0;
    int32_t i = n - 1;
    while (i >= 0) {
        if (gathered == 0) {
            while (i >= 3) {
                if (i >= 31) {
                    float* g = vec + i - 31;
                    const __m256i b0 = loadIntLanes<8>(g + 24), b1 = loadIntLanes<8>(g + 16);
                    const __m256i b2 = loadIntLanes<8>(g + 8), b3 = loadIntLanes<8>(g);
                    const __m256i s0 = shiftRightSigned<31>(b0), s1 = shiftRightSigned<31>(b1);
                    const __m256i s2 = shiftRightSigned<31>(b2), s3 = shiftRightSigned<31>(b3);
                    if (__builtin_expect(allSet(bitAnd(bitAnd(ordinaryLanesWide<8>(b0, s0), ordinaryLanesWide<8>(b1, s1)),
                                                       bitAnd(ordinaryLanesWide<8>(b2, s2), ordinaryLanesWide<8>(b3, s3)))),
                                         1)) {
                        prefetchBelow(vec, i - 15);
                        prefetchBelow(vec, i - 31);
                        const WideExpReduced<8> v0 = expReduceWide<8>(loadLanes<8>(g + 24), s0, c8);
                        const WideExpReduced<8> v1 = expReduceWide<8>(loadLanes<8>(g + 16), s1, c8);
                        const WideExpReduced<8> v2 = expReduceWide<8>(loadLanes<8>(g + 8), s2, c8);
                        const WideExpReduced<8> v3 = expReduceWide<8>(loadLanes<8>(g), s3, c8);
                        storeLanes(g + 24, expFinishWide(v0, c8));
                        storeLanes(g + 16, expFinishWide(v1, c8));
                        storeLanes(g + 8, expFinishWide(v2, c8));
                        storeLanes(g, expFinishWide(v3, c8));
                        i -= 32;
                        continue;
                    }
                }
                if (i >= 7) {
                    float* g = vec + i - 7;
                    const __m256i b = loadIntLanes<8>(g);
                    const __m256i sign = shiftRightSigned<31>(b);
                    if (__builtin_expect(allSet(ordinaryLanesWide<8>(b, sign)), 1)) {
                        prefetchBelow(vec, i - 7);
                        storeLanes(g, expFinishWide(expReduceWide<8>(loadLanes<8>(g), sign, c8), c8));
                        i -= 8;
                        continue;
                    }
                }
                float* g = vec + i - 3;
                const __m128i b = loadIntLanes<4>(g);
                const __m128i sign = shiftRightSigned<31>(b);
                if (__builtin_expect(!allSet(ordinaryLanesWide<4>(b, sign)), 0)) break;
                prefetchBelow(vec, i - 3);
                storeLanes(g, expFinishWide(expReduceWide<4>(loadLanes<4>(g), sign, c4), c4));
                i -= 4;
            }
            if (i < 3) break;  // three or fewer left: the x87 method
        }
        if ((i & 7) == 0) prefetchBelow(vec, i);
        const uint32_t b = floatBitsOf(vec + i);
        const uint32_t magnitude = b & 0x7FFFFFFFu;
        if (magnitude <= kTinyBits) {
            storeFloatBits(vec + i, kSseOneBits);
        } else if ((b & 0x80000000u) && magnitude >= kUnderflowBits) {
            storeFloatBits(vec + i, 0);
        } else if (static_cast<int32_t>(b) >= kOverflowBits) {
            storeFloatBits(vec + i, kSsePlusInfBits);
        } else {
            index[gathered] = i;
            xBits[gathered] = b;
            if (++gathered == 4) {
                alignas(16) uint32_t out[4];
                const __m128i xb = loadIntLanes<4>(xBits);
                const __m128 x = loadLanes<4>(reinterpret_cast<const float*>(xBits));
                storeAlignedLanes(reinterpret_cast<float*>(out),
                                  expFinishWide(expReduceWide<4>(x, shiftRightSigned<31>(xb), c4), c4));
                for (int lane = 0; lane < 4; ++lane) storeFloatBits(vec + index[lane], out[lane]);
                gathered = 0;
            }
        }
        --i;
    }
    _mm256_zeroupper();
    for (int g = 0; g < gathered; ++g) expElementSse(vec + index[g]);
    for (; i >= 0; --i) expElementSse(vec + i);
}

}  // namespace
}  // namespace zeb::ZEB_TIER
