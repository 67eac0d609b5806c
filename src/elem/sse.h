// The SSE method of the base-10 logarithm and the exponential, shared by
// tiers 4 and 5: the build compiles it once per SSE tier, in the tier's
// namespace and with its own flags. Everything here has internal linkage.
//
// Between the first MMX instruction and the emms no x87 code may run, so the
// group loops do their scalar work in integer registers only, and the x87
// per-element methods sit in functions of their own, called after the emms.
#pragma once

#include <mmintrin.h>
#include <stdint.h>
#include <string.h>
#include <xmmintrin.h>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "elem/x87.h"
#include "sse_pairs.h"

namespace zeb::ZEB_TIER {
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

// Four 32-bit integer lanes of a group. The method keeps them in MMX
// registers, two lanes to a register. On x86-64 the compiler carries MMX
// values in SSE registers anyway, so there the four lanes share one register
// and the moves between the integer and the float view cost nothing.
#if defined(__x86_64__)
struct Quad {
    __m128i v;
};
inline Quad quadLoad(const void* p) { return {_mm_loadu_si128(static_cast<const __m128i*>(p))}; }
inline Quad quadSet(int32_t x) { return {_mm_set1_epi32(x)}; }
inline Quad quadAdd(Quad a, Quad b) { return {_mm_add_epi32(a.v, b.v)}; }
inline Quad quadSub(Quad a, Quad b) { return {_mm_sub_epi32(a.v, b.v)}; }
inline Quad quadAnd(Quad a, Quad b) { return {_mm_and_si128(a.v, b.v)}; }
inline Quad quadXor(Quad a, Quad b) { return {_mm_xor_si128(a.v, b.v)}; }
inline Quad quadGreater(Quad a, Quad b) { return {_mm_cmpgt_epi32(a.v, b.v)}; }
template <int N> inline Quad quadShiftLeft(Quad a) { return {_mm_slli_epi32(a.v, N)}; }
template <int N> inline Quad quadShiftRight(Quad a) { return {_mm_srli_epi32(a.v, N)}; }
template <int N> inline Quad quadShiftRightSigned(Quad a) { return {_mm_srai_epi32(a.v, N)}; }
inline bool quadAllSet(Quad a) { return _mm_movemask_epi8(a.v) == 0xFFFF; }
inline __m128 quadToFloat(Quad a) { return _mm_cvtepi32_ps(a.v); }
inline Quad quadBitsOf(__m128 x) { return {_mm_castps_si128(x)}; }
inline __m128 quadAsFloatBits(Quad a) { return _mm_castsi128_ps(a.v); }
#else
struct Quad {
    __m64 lo, hi;
};
inline Quad quadLoad(const void* p) {
    return {loadPair(p), loadPair(static_cast<const char*>(p) + 8)};
}
inline Quad quadSet(int32_t x) { return {_mm_set1_pi32(x), _mm_set1_pi32(x)}; }
inline Quad quadAdd(Quad a, Quad b) { return {_mm_add_pi32(a.lo, b.lo), _mm_add_pi32(a.hi, b.hi)}; }
inline Quad quadSub(Quad a, Quad b) { return {_mm_sub_pi32(a.lo, b.lo), _mm_sub_pi32(a.hi, b.hi)}; }
inline Quad quadAnd(Quad a, Quad b) { return {_mm_and_si64(a.lo, b.lo), _mm_and_si64(a.hi, b.hi)}; }
inline Quad quadXor(Quad a, Quad b) { return {_mm_xor_si64(a.lo, b.lo), _mm_xor_si64(a.hi, b.hi)}; }
inline Quad quadGreater(Quad a, Quad b) {
    return {_mm_cmpgt_pi32(a.lo, b.lo), _mm_cmpgt_pi32(a.hi, b.hi)};
}
template <int N> inline Quad quadShiftLeft(Quad a) { return {_mm_slli_pi32(a.lo, N), _mm_slli_pi32(a.hi, N)}; }
template <int N> inline Quad quadShiftRight(Quad a) { return {_mm_srli_pi32(a.lo, N), _mm_srli_pi32(a.hi, N)}; }
template <int N> inline Quad quadShiftRightSigned(Quad a) {
    return {_mm_srai_pi32(a.lo, N), _mm_srai_pi32(a.hi, N)};
}
inline bool quadAllSet(Quad a) { return _mm_movemask_pi8(_mm_and_si64(a.lo, a.hi)) == 0xFF; }
inline __m128 quadToFloat(Quad a) { return _mm_cvtpi32x2_ps(a.lo, a.hi); }
// SSE has no move between its registers and MMX: the lanes pass through the
// frame, each load reading exactly what one store wrote, so that the stores
// forward to the loads.
inline Quad quadBitsOf(__m128 x) {
    alignas(16) __m64 t[2];
    _mm_store_ps(reinterpret_cast<float*>(t), x);
    return {t[0], t[1]};
}
inline __m128 quadAsFloatBits(Quad a) {
    alignas(16) unsigned char t[16];
    memcpy(t, &a.lo, 8);
    memcpy(t + 8, &a.hi, 8);
    return loadPairs(t, t + 8);
}
#endif

// Written as an asm statement: the compiler is free to drop a prefetch
// builtin, and does so in the exponential's loops.
inline void prefetchNta(const void* p) { __asm__ volatile("prefetchnta %0" : : "m"(*static_cast<const char*>(p))); }

inline void prefetchBelow(const float* vec, int32_t index) {
    if (index >= 16) prefetchNta(vec + index - 16);
}

// ---- Base-10 logarithm ------------------------------------------------------

// Each constant four times, in one 32-byte aligned block of the frame.
struct alignas(32) LogConstants {
    __m128 one, two, c0, c1, c2, c3, c4, ln2, log10e, significandMask, half, sqrtHalf, exponentLsb;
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

// The bulk of a vector is positive normal finite floats. For such a group
// the reduction runs on the vector units alone: adding 0x4AFB0E (2^23 minus
// the significand of sqrt(2)/2) to the bits carries into the exponent field
// exactly when m stays in [sqrt(2)/2, 1), so k = ((b + 0x4AFB0E) >> 23) - 127
// in three integer operations; m itself is raised into [1, sqrt(2)) by setting the lowest
// exponent bit, a logic operation rather than an addition on the chain to
// the result.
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
    c.exponentLsb = splat(0x00800000u);
    // The loop reads the constants from this block, not from the data section.
    __asm__ volatile("" : "+m"(c));

    const int32_t perElement = n < 4 ? n : n % 4;
    if (n >= 4) {
        prefetchNta(vec + n - (n >= 8 ? 8 : 4));
        // b + 0x7F800000 is below -2^24 exactly for b in 0x00800000 ..
        // 0x7F7FFFFF, the positive normal finite floats.
        const Quad normalBias = quadSet(0x7F800000);
        const Quad normalLimit = quadSet(-0x01000000);
        const Quad carry = quadSet(0x00800000 - static_cast<int>(kSqrtHalfSignificand));
        const Quad bias = quadSet(127);
        // A group in two steps: the reduction up to s and z, then the
        // polynomial and the store.
        struct Reduced {
            __m128 s, z, kf;
            unsigned flags;
        };
        auto reduce = [&](float* g) -> Reduced {
            const Quad b = quadLoad(g);
            unsigned flags = 0;
            __m128 m;
            Quad k;
            if (__builtin_expect(quadAllSet(quadGreater(normalLimit, quadAdd(b, normalBias))), 1)) {
                k = quadSub(quadShiftRight<23>(quadAdd(b, carry)), bias);
                // m in [0.5, 1); below sqrt(2)/2 (the float compare on these
                // bits is the test on the significand) its exponent goes up by one.
                m = _mm_or_ps(_mm_and_ps(_mm_loadu_ps(g), c.significandMask), c.half);
                m = _mm_or_ps(m, _mm_and_ps(_mm_cmplt_ps(m, c.sqrtHalf), c.exponentLsb));
            } else {
                alignas(16) uint32_t mBits[4];
                alignas(16) int32_t kLanes[4];
                classifyLane(g + 0, mBits[0], kLanes[0], flags, 1);
                classifyLane(g + 1, mBits[1], kLanes[1], flags, 2);
                classifyLane(g + 2, mBits[2], kLanes[2], flags, 4);
                classifyLane(g + 3, mBits[3], kLanes[3], flags, 8);
                m = _mm_load_ps(reinterpret_cast<const float*>(mBits));
                k = quadLoad(kLanes);
            }
            Reduced v;
            v.kf = quadToFloat(k);
            const __m128 d = _mm_sub_ps(m, c.one);
            const __m128 t = _mm_add_ps(m, c.one);
            __m128 r = _mm_rcp_ps(t);
            r = _mm_mul_ps(r, _mm_sub_ps(c.two, _mm_mul_ps(t, r)));
            v.s = _mm_mul_ps(d, r);
            v.z = _mm_mul_ps(v.s, v.s);
            v.flags = flags;
            return v;
        };
        auto finish = [&](const Reduced& v, float* g) {
            __m128 poly = _mm_add_ps(c.c3, _mm_mul_ps(v.z, c.c4));
            poly = _mm_add_ps(c.c2, _mm_mul_ps(v.z, poly));
            poly = _mm_add_ps(c.c1, _mm_mul_ps(v.z, poly));
            poly = _mm_add_ps(c.c0, _mm_mul_ps(v.z, poly));
            const __m128 result =
                _mm_mul_ps(_mm_add_ps(_mm_mul_ps(v.kf, c.ln2), _mm_mul_ps(v.s, poly)), c.log10e);
            if (__builtin_expect(v.flags == 0, 1)) {
                _mm_storeu_ps(g, result);
            } else {
                alignas(16) uint32_t out[4];
                _mm_store_ps(reinterpret_cast<float*>(out), result);
                for (int lane = 0; lane < 4; ++lane)
                    if (!(v.flags & (1u << lane))) storeFloatBits(g + lane, out[lane]);
            }
        };
#if defined(__x86_64__)
        // Each group is one long chain of dependent steps, and the processor
        // looks ahead too few instructions to overlap enough of them. With 16
        // SSE registers the loop keeps two groups in flight: the next group
        // is reduced while the polynomial of the current one is evaluated.
        float* pendingAt = vec + n - 4;
        Reduced pending = reduce(pendingAt);
        for (int32_t i = n - 8; i >= perElement; i -= 4) {
            prefetchBelow(vec, i);
            const Reduced next = reduce(vec + i);
            finish(pending, pendingAt);
            pending = next;
            pendingAt = vec + i;
        }
        finish(pending, pendingAt);
#else
        // With eight SSE registers a second group in flight only spills.
        for (int32_t i = n - 4; i >= perElement; i -= 4) {
            prefetchBelow(vec, i);
            finish(reduce(vec + i), vec + i);
        }
#endif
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
// bits is a normal float. sign is all ones in the lanes of negative x.
struct ExpReduced {
    __m128 even, odd, scale;
};

inline ExpReduced expReduce(__m128 x, Quad sign, const ExpConstants& c) {
    const __m128 signedMagic = _mm_or_ps(c.magic, _mm_and_ps(x, c.signMask));
    const __m128 shifted = _mm_add_ps(_mm_mul_ps(x, c.log2e), signedMagic);
    const __m128 nf = _mm_sub_ps(shifted, signedMagic);

    // The integer n is in the low significand bits of the shifted value, with
    // the sign of x; 2^n is (n << 23) + the bits of 1.0.
    const Quad n = quadSub(quadXor(quadAnd(quadBitsOf(shifted), quadSet(0xFFFF)), sign), sign);
    ExpReduced v;
    v.scale = quadAsFloatBits(quadAdd(quadShiftLeft<23>(n), quadSet(static_cast<int>(kSseOneBits))));

    const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nf, c.negLn2High), x), _mm_mul_ps(nf, c.ln2Low));
    const __m128 r2Plus10 = _mm_add_ps(_mm_mul_ps(r, r), c.ten);
    v.even = _mm_mul_ps(c.twelve, r2Plus10);
    v.odd = _mm_mul_ps(r, _mm_add_ps(r2Plus10, c.fifty));
    return v;
}

inline __m128 expFinish(const ExpReduced& v, const ExpConstants& c) {
    const __m128 den = _mm_sub_ps(v.even, v.odd);
    __m128 q = _mm_rcp_ps(den);
    q = _mm_mul_ps(q, _mm_sub_ps(c.two, _mm_mul_ps(den, q)));
    return _mm_mul_ps(_mm_mul_ps(_mm_add_ps(v.even, v.odd), q), v.scale);
}

inline __m128 expGroup(__m128 x, Quad sign, const ExpConstants& c) { return expFinish(expReduce(x, sign, c), c); }

// All ones in a lane whose bits b pass the screening as ordinary: above tiny
// in magnitude, and below the overflow threshold if positive or below the
// underflow threshold in magnitude if negative. sign is b's sign spread over
// the lane.
inline Quad ordinaryLanes(Quad b, Quad sign) {
    const Quad magnitude = quadAnd(b, quadSet(0x7FFFFFFF));
    const Quad limit = quadAdd(quadSet(kOverflowBits),
                               quadAnd(sign, quadSet(static_cast<int>(kUnderflowBits) - kOverflowBits)));
    return quadAnd(quadGreater(magnitude, quadSet(static_cast<int>(kTinyBits))), quadGreater(limit, magnitude));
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

    prefetchNta(vec + (n >= 8 ? n - 8 : 0));
    // Scanning down, ordinary elements gather into groups of four; special
    // ones are finished on the spot and take no place in a group.
    alignas(16) int32_t index[4];
    alignas(16) uint32_t xBits[4];
    int gathered = 0;
    int32_t i = n - 1;
    while (i >= 0) {
        if (gathered == 0) {
            // Runs of four ordinary neighbours are groups as they stand.
            while (i >= 3) {
#if defined(__x86_64__)
                // The groups are bound by instruction throughput, not by
                // their chains: where four ordinary groups follow, all four
                // are reduced before they are finished; one at a time
                // otherwise.
                if (i >= 15) {
                    float* g = vec + i - 15;
                    const Quad b0 = quadLoad(g + 12), b1 = quadLoad(g + 8);
                    const Quad b2 = quadLoad(g + 4), b3 = quadLoad(g);
                    const Quad s0 = quadShiftRightSigned<31>(b0), s1 = quadShiftRightSigned<31>(b1);
                    const Quad s2 = quadShiftRightSigned<31>(b2), s3 = quadShiftRightSigned<31>(b3);
                    if (__builtin_expect(
                            quadAllSet(quadAnd(quadAnd(ordinaryLanes(b0, s0), ordinaryLanes(b1, s1)),
                                               quadAnd(ordinaryLanes(b2, s2), ordinaryLanes(b3, s3)))),
                            1)) {
                        prefetchBelow(vec, i - 3);
                        prefetchBelow(vec, i - 7);
                        prefetchBelow(vec, i - 11);
                        prefetchBelow(vec, i - 15);
                        const ExpReduced v0 = expReduce(_mm_loadu_ps(g + 12), s0, c);
                        const ExpReduced v1 = expReduce(_mm_loadu_ps(g + 8), s1, c);
                        const ExpReduced v2 = expReduce(_mm_loadu_ps(g + 4), s2, c);
                        const ExpReduced v3 = expReduce(_mm_loadu_ps(g), s3, c);
                        _mm_storeu_ps(g + 12, expFinish(v0, c));
                        _mm_storeu_ps(g + 8, expFinish(v1, c));
                        _mm_storeu_ps(g + 4, expFinish(v2, c));
                        _mm_storeu_ps(g, expFinish(v3, c));
                        i -= 16;
                        continue;
                    }
                }
#endif
                float* g = vec + i - 3;
                const Quad b = quadLoad(g);
                const Quad sign = quadShiftRightSigned<31>(b);
                if (__builtin_expect(!quadAllSet(ordinaryLanes(b, sign)), 0)) break;
                prefetchBelow(vec, i - 3);
                _mm_storeu_ps(g, expGroup(_mm_loadu_ps(g), sign, c));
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
                const __m128 x = _mm_load_ps(reinterpret_cast<const float*>(xBits));
                _mm_store_ps(reinterpret_cast<float*>(out),
                             expGroup(x, quadShiftRightSigned<31>(quadLoad(xBits)), c));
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
}  // namespace zeb::ZEB_TIER
