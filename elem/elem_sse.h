// The SSE method of the base-10 logarithm and the exponential, shared by
// tiers 4 and 5: each tier's kernel source includes it and compiles it with
// its own flags. Everything here has internal linkage.
//
// Between the first MMX instruction and the emms no x87 code may run, so the
// group loops do their scalar work in integer registers only, and the x87
// per-element methods sit in functions of their own, called after the emms.
#pragma once

#include <mmintrin.h>
#include <stdint.h>
#include <string.h>
#include <xmmintrin.h>

#include "elem/x87.h"

namespace {

constexpr uint32_t kSseNaNBits = 0xFFC00000u;
constexpr uint32_t kSseMinusInfBits = 0xFF800000u;
constexpr uint32_t kSsePlusInfBits = 0x7F800000u;
constexpr uint32_t kSseOneBits = 0x3F800000u;

inline __m128 splat(uint32_t b) { return _mm_set1_ps(__builtin_bit_cast(float, b)); }

inline __m64 loadPair(const void* p) {
    __m64 v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline void prefetchBelow(const float* vec, int32_t index) {
    if (index >= 16) _mm_prefetch(reinterpret_cast<const char*>(vec + index - 16), _MM_HINT_NTA);
}

// ---- Base-10 logarithm ------------------------------------------------------

// Each constant four times, in one 32-byte aligned block of the frame.
struct alignas(32) LogConstants {
    __m128 one, two, c0, c1, c2, c3, c4, ln2, log10e, significandMask, half, sqrtHalf;
};

constexpr double kLog10EDouble = 0.4342944819032518;
constexpr uint32_t kSqrtHalfSignificand = 0x3504F2u;

// +0 gives -inf without the zero-divide; everything else goes through fyl2x,
// which maps -0 to -inf, negative values to NaN and keeps +inf and NaN.
__attribute__((noinline)) void log10ElementSse(float* p) {
    if (floatBitsOf(p) == 0)
        storeFloatBits(p, kSseMinusInfBits);
    else
        *p = static_cast<float>(x87Yl2x(x87Ln2(), static_cast<long double>(*p)) *
                                static_cast<long double>(kLog10EDouble));
}

// Splits one element into m in [sqrt(2)/2, sqrt(2)) and k. An element with a
// result of its own gets it written at once and carries m = 1, k = 0 and its
// lane's flag. Positive subnormals are normalised here, so they keep to the
// loop and get their true logarithm.
inline void classifyLane(float* p, uint32_t& m, int32_t& k, unsigned& flags, unsigned flag) {
    const uint32_t b = floatBitsOf(p);
    uint32_t special = 0;
    bool isSpecial = true;
    if (b & 0x80000000u)
        special = kSseNaNBits;
    else if (b == 0)
        special = kSseMinusInfBits;
    else if (b >= kSsePlusInfBits)
        special = b == kSsePlusInfBits ? b : b | 0x00400000u;
    else
        isSpecial = false;
    if (isSpecial) {
        storeFloatBits(p, special);
        m = kSseOneBits;
        k = 0;
        flags |= flag;
        return;
    }
    int32_t biased = static_cast<int32_t>(b >> 23);
    uint32_t significand = b & 0x007FFFFFu;
    if (biased == 0) {
        const int shift = __builtin_clz(significand) - 8;
        significand = (significand << shift) & 0x007FFFFFu;
        biased = 1 - shift;
    }
    k = biased - 126;
    if (significand < kSqrtHalfSignificand) {
        k -= 1;
        m = significand | 0x3F800000u;
    } else {
        m = significand | 0x3F000000u;
    }
}

inline void log10Sse(float* vec, int32_t n) {
    LogConstants c;
    c.one = splat(0x3F800000u);
    c.two = splat(0x40000000u);
    c.c0 = splat(0x40000000u);
    c.c1 = splat(0x3F2AAAAAu);
    c.c2 = splat(0x3ECCCD95u);
    c.c3 = splat(0x3E920CCAu);
    c.c4 = splat(0x3E7353DAu);
    c.ln2 = splat(0x3F317218u);
    c.log10e = splat(0x3EDE5BD9u);
    c.significandMask = splat(0x007FFFFFu);
    c.half = splat(0x3F000000u);
    c.sqrtHalf = splat(0x3F000000u | kSqrtHalfSignificand);
    // The loop reads the constants from this block, not from the data section.
    __asm__ volatile("" : "+m"(c));

    const int32_t perElement = n < 4 ? n : n % 4;
    if (n >= 4) {
        _mm_prefetch(reinterpret_cast<const char*>(vec + n - (n >= 8 ? 8 : 4)), _MM_HINT_NTA);
        const __m128 zero = _mm_setzero_ps();
        const __m64 minNormal = _mm_set1_pi32(0x00800000);
        const __m64 maxFinite = _mm_set1_pi32(0x7F7FFFFF);
        const __m64 significandMask = _mm_set1_pi32(0x007FFFFF);
        const __m64 sqrtHalfSignificand = _mm_set1_pi32(static_cast<int>(kSqrtHalfSignificand));
        const __m64 bias = _mm_set1_pi32(126);
        for (int32_t i = n - 4; i >= perElement; i -= 4) {
            prefetchBelow(vec, i);
            float* g = vec + i;
            // A group of positive normal finite floats (bits 0x00800000 to
            // 0x7F7FFFFF) is reduced on the vector units; any other lane sends
            // the group through the lane-by-lane classification.
            const __m64 b01 = loadPair(g), b23 = loadPair(g + 2);
            const __m64 outside01 =
                _mm_or_si64(_mm_cmpgt_pi32(minNormal, b01), _mm_cmpgt_pi32(b01, maxFinite));
            const __m64 outside23 =
                _mm_or_si64(_mm_cmpgt_pi32(minNormal, b23), _mm_cmpgt_pi32(b23, maxFinite));
            unsigned flags = 0;
            __m128 m;
            __m64 k01, k23;
            if (_mm_movemask_pi8(_mm_or_si64(outside01, outside23)) == 0) {
                // k = e - 126, one less where m is doubled (the compare mask is -1).
                k01 = _mm_add_pi32(_mm_sub_pi32(_mm_srli_pi32(b01, 23), bias),
                                   _mm_cmpgt_pi32(sqrtHalfSignificand, _mm_and_si64(b01, significandMask)));
                k23 = _mm_add_pi32(_mm_sub_pi32(_mm_srli_pi32(b23, 23), bias),
                                   _mm_cmpgt_pi32(sqrtHalfSignificand, _mm_and_si64(b23, significandMask)));
                // m = significand | 0x3F000000, doubled below sqrt(2)/2: the float
                // compare on these bits is the same test as on the significand.
                m = _mm_or_ps(_mm_and_ps(_mm_loadu_ps(g), c.significandMask), c.half);
                m = _mm_add_ps(m, _mm_and_ps(m, _mm_cmplt_ps(m, c.sqrtHalf)));
            } else {
                alignas(16) uint32_t mBits[4];
                alignas(16) int32_t k[4];
                classifyLane(g + 0, mBits[0], k[0], flags, 1);
                classifyLane(g + 1, mBits[1], k[1], flags, 2);
                classifyLane(g + 2, mBits[2], k[2], flags, 4);
                classifyLane(g + 3, mBits[3], k[3], flags, 8);
                m = _mm_load_ps(reinterpret_cast<const float*>(mBits));
                k01 = loadPair(k);
                k23 = loadPair(k + 2);
            }
            const __m128 kf = _mm_movelh_ps(_mm_cvtpi32_ps(zero, k01), _mm_cvtpi32_ps(zero, k23));

            const __m128 d = _mm_sub_ps(m, c.one);
            const __m128 t = _mm_add_ps(m, c.one);
            __m128 r = _mm_rcp_ps(t);
            r = _mm_mul_ps(r, _mm_sub_ps(c.two, _mm_mul_ps(t, r)));
            const __m128 s = _mm_mul_ps(d, r);
            const __m128 z = _mm_mul_ps(s, s);
            __m128 poly = _mm_add_ps(c.c3, _mm_mul_ps(z, c.c4));
            poly = _mm_add_ps(c.c2, _mm_mul_ps(z, poly));
            poly = _mm_add_ps(c.c1, _mm_mul_ps(z, poly));
            poly = _mm_add_ps(c.c0, _mm_mul_ps(z, poly));
            const __m128 result =
                _mm_mul_ps(_mm_add_ps(_mm_mul_ps(kf, c.ln2), _mm_mul_ps(s, poly)), c.log10e);

            if (flags == 0) {
                _mm_storeu_ps(g, result);
            } else {
                alignas(16) uint32_t out[4];
                _mm_store_ps(reinterpret_cast<float*>(out), result);
                for (int lane = 0; lane < 4; ++lane)
                    if (!(flags & (1u << lane))) storeFloatBits(g + lane, out[lane]);
            }
        }
    }
    _mm_empty();
    for (int32_t i = perElement - 1; i >= 0; --i) log10ElementSse(vec + i);
}

// ---- Exponential ------------------------------------------------------------

constexpr uint32_t kTinyBits = 0x322BCC77u;
constexpr int32_t kOverflowBits = 0x42AE3333;
constexpr uint32_t kUnderflowBits = 0x42AEAC4Au;

struct alignas(32) ExpConstants {
    __m128 signMask, magic, log2e, negLn2High, ln2Low, ten, twelve, fifty, two;
};

// An element the groups leave over: the overflow and underflow screening,
// then the x87 method.
__attribute__((noinline)) void expElementSse(float* p) {
    const uint32_t b = floatBitsOf(p);
    if ((b & 0x80000000u) && (b & 0x7FFFFFFFu) >= kUnderflowBits)
        storeFloatBits(p, 0);
    else if (static_cast<int32_t>(b) >= kOverflowBits)
        storeFloatBits(p, kSsePlusInfBits);
    else
        x87Exp(p);
}

// e^x = e^r * 2^n with n = round(x*log2(e)) and r = x - n*ln2 in two parts;
// e^r by the Pade [3/3] quotient (E + O)/(E - O), E = 120 + 12r^2,
// O = 60r + r^3. The screening keeps n in [-126, 126], so 2^n built from its
// bits is a normal float. x01 and x23 hold the bits of x, two lanes each.
inline __m128 expGroup(__m128 x, __m64 x01, __m64 x23, const ExpConstants& c) {
    const __m128 signedMagic = _mm_or_ps(c.magic, _mm_and_ps(x, c.signMask));
    const __m128 shifted = _mm_add_ps(_mm_mul_ps(x, c.log2e), signedMagic);
    const __m128 nf = _mm_sub_ps(shifted, signedMagic);

    // The integer n is in the low significand bits of the shifted value, with
    // the sign of x; 2^n is (n << 23) + the bits of 1.0. The halves move
    // between the register files in 8-byte pieces, which the loads pick up
    // straight from the stores.
    __m64 shifted01, shifted23;
    _mm_storel_pi(&shifted01, shifted);
    _mm_storeh_pi(&shifted23, shifted);
    const __m64 low16 = _mm_set1_pi32(0xFFFF);
    const __m64 exponentBase = _mm_set1_pi32(static_cast<int>(kSseOneBits));
    const __m64 sign01 = _mm_srai_pi32(x01, 31), sign23 = _mm_srai_pi32(x23, 31);
    const __m64 n01 = _mm_sub_pi32(_mm_xor_si64(_mm_and_si64(shifted01, low16), sign01), sign01);
    const __m64 n23 = _mm_sub_pi32(_mm_xor_si64(_mm_and_si64(shifted23, low16), sign23), sign23);
    const __m64 scale01 = _mm_add_pi32(_mm_slli_pi32(n01, 23), exponentBase);
    const __m64 scale23 = _mm_add_pi32(_mm_slli_pi32(n23, 23), exponentBase);
    const __m128 scale = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), &scale01), &scale23);

    const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nf, c.negLn2High), x), _mm_mul_ps(nf, c.ln2Low));
    const __m128 r2Plus10 = _mm_add_ps(_mm_mul_ps(r, r), c.ten);
    const __m128 even = _mm_mul_ps(c.twelve, r2Plus10);
    const __m128 odd = _mm_mul_ps(r, _mm_add_ps(r2Plus10, c.fifty));
    const __m128 den = _mm_sub_ps(even, odd);
    __m128 q = _mm_rcp_ps(den);
    q = _mm_mul_ps(q, _mm_sub_ps(c.two, _mm_mul_ps(den, q)));
    return _mm_mul_ps(_mm_mul_ps(_mm_add_ps(even, odd), q), scale);
}

// All ones in a lane whose bits b pass the screening as ordinary.
inline __m64 ordinaryLanes(__m64 b) {
    const __m64 magnitude = _mm_and_si64(b, _mm_set1_pi32(0x7FFFFFFF));
    const __m64 notTiny = _mm_cmpgt_pi32(magnitude, _mm_set1_pi32(static_cast<int>(kTinyBits)));
    const __m64 belowOverflow = _mm_cmpgt_pi32(_mm_set1_pi32(kOverflowBits), b);
    const __m64 aboveUnderflow =
        _mm_or_si64(_mm_cmpgt_pi32(_mm_set1_pi32(static_cast<int>(kUnderflowBits)), magnitude),
                    _mm_cmpgt_pi32(b, _mm_set1_pi32(-1)));
    return _mm_and_si64(_mm_and_si64(notTiny, belowOverflow), aboveUnderflow);
}

inline void expSse(float* vec, int32_t n) {
    ExpConstants c;
    c.signMask = splat(0x80000000u);
    c.magic = splat(0x4B400000u);
    c.log2e = splat(0x3FB8AA3Bu);
    c.negLn2High = splat(0xBF318000u);
    c.ln2Low = splat(0x395E8083u);
    c.ten = splat(0x41200000u);
    c.twelve = splat(0x41400000u);
    c.fifty = splat(0x42480000u);
    c.two = splat(0x40000000u);
    __asm__ volatile("" : "+m"(c));

    _mm_prefetch(reinterpret_cast<const char*>(vec + (n >= 8 ? n - 8 : 0)), _MM_HINT_NTA);
    // Scanning down, ordinary elements gather into groups of four; special
    // ones are finished on the spot and take no place in a group.
    alignas(16) int32_t index[4];
    alignas(16) uint32_t xBits[4];
    int gathered = 0;
    int32_t i = n - 1;
    while (i >= 0) {
        if (gathered == 0) {
            if (i < 3) break;  // three or fewer left: the x87 method
            // Four ordinary neighbours are the next group as they stand.
            float* g = vec + i - 3;
            const __m64 b01 = loadPair(g), b23 = loadPair(g + 2);
            if (_mm_movemask_pi8(_mm_and_si64(ordinaryLanes(b01), ordinaryLanes(b23))) == 0xFF) {
                prefetchBelow(vec, i - 3);
                _mm_storeu_ps(g, expGroup(_mm_loadu_ps(g), b01, b23, c));
                i -= 4;
                continue;
            }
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
                const __m128 x = _mm_load_ps(reinterpret_cast<const float*>(xBits));
                _mm_store_ps(reinterpret_cast<float*>(out), expGroup(x, loadPair(xBits), loadPair(xBits + 2), c));
                for (int lane = 0; lane < 4; ++lane) storeFloatBits(vec + index[lane], out[lane]);
                gathered = 0;
            }
        }
        --i;
    }
    _mm_empty();
    // A group left partly filled at index 0, or the last few elements.
    for (int g = 0; g < gathered; ++g) expElementSse(vec + index[g]);
    for (; i >= 0; --i) expElementSse(vec + i);
}

}  // namespace
