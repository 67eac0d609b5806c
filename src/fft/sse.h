// The FFT method of tiers 4 and 5, shared by both SSE tier sources: the
// radix-4 sub-transform in the split working layout, the driver and the
// bit-reversal permutation.
//
// Each tier source includes this header and instantiates it with its tier
// traits, so the code is compiled once per tier with that tier's instruction
// set only. Everything here is static or a template over the traits, so the
// two copies never merge at link time.
//
// Traits interface (all static):
//   __m128 loadPair(const FloatComplex* a, const FloatComplex* b)
//       [a.re, a.im, b.re, b.im] from two 8-byte loads without alignment.
//   void storeGroupInPlace(float* group)
//       one working-layout group (4 re, 4 im) back to 4 interleaved elements.
//   void storeGroupTo(const float* group, FloatComplex* out)
//       the same from the work buffer into the caller's (unaligned) buffer.
//   void prefetchFactors(const float* next, intptr_t stageLength)
//       a hint for the next factor group of a radix-4 stage.
//   kMaxKernel, kBlockLength
//       the largest sub-transform and the block length of the combination
//       stages.
//   Prefetch
//       the combination stages' prefetch hook (a type of the tier's own, so
//       that the stage code is instantiated once per tier).
#pragma once

#include <mmintrin.h>
#include <stdint.h>
#include <xmmintrin.h>
#if defined(__AVX__)
#include <immintrin.h>
#endif

#include "align.h"
#include "context.h"
#include "fft/bitrev_blocked.h"
#include "fft/fft_internal.h"
#include "fft/radix2_combine.h"
#include "zeb.h"

namespace zeb::sse {

// The fixed vectors of the first pass, one set in each tier's source.
struct alignas(16) SseConstants {
    alignas(16) uint32_t w8re[4];     // re(w8^k), k = 0..3
    alignas(16) uint32_t w8im[4];     // im(w8^k)
    alignas(16) uint32_t flipRe1[4];  // sign of the second value's real part
    alignas(16) uint32_t flipIm1[4];  // sign of the second value's imaginary part
};

// The 8-point factors carry 0x3f3504f4, one unit above the float nearest
// sqrt(1/2).
alignas(16) static const SseConstants kSseConstants = {
    {0x3f800000u, 0x3f3504f4u, 0x00000000u, 0xbf3504f4u},
    {0x00000000u, 0xbf3504f4u, 0xbf800000u, 0xbf3504f4u},
    {0x00000000u, 0x00000000u, 0x80000000u, 0x00000000u},
    {0x00000000u, 0x00000000u, 0x00000000u, 0x80000000u}};

// Sums and products with their operands in the written order: of two NaN
// operands the result is the first one's, and the compiler may swap the
// operands of a commutative operation. Written out, every copy of the method
// (the SSE tiers' and the wide one, where these are VEX-encoded) computes
// every butterfly alike, NaNs included. (Differences keep their order.)
#if defined(__AVX__)
#define ZEB_FFT_IN_ORDER(name, instruction)                                 \
    static inline __m128 name(__m128 a, __m128 b) {                         \
        __m128 r;                                                           \
        __asm__("v" instruction " %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));  \
        return r;                                                           \
    }
#else
#define ZEB_FFT_IN_ORDER(name, instruction)                                 \
    static inline __m128 name(__m128 a, __m128 b) {                         \
        __asm__(instruction " %1, %0" : "+x"(a) : "x"(b));                  \
        return a;                                                           \
    }
#endif
ZEB_FFT_IN_ORDER(addInOrder, "addps")
ZEB_FFT_IN_ORDER(mulInOrder, "mulps")
#undef ZEB_FFT_IN_ORDER

static inline __m128 constantVector(const uint32_t (&v)[4]) {
    return _mm_load_ps(reinterpret_cast<const float*>(v));
}

// A complex vector in the working layout: four real parts, four imaginary.
struct SplitVec {
    __m128 re;
    __m128 im;
};

static inline SplitVec loadSplit(const float* p) {
    return {_mm_load_ps(p), _mm_load_ps(p + 4)};
}

static inline void storeSplit(float* p, SplitVec v) {
    _mm_store_ps(p, v.re);
    _mm_store_ps(p + 4, v.im);
}

static inline SplitVec operator+(SplitVec a, SplitVec b) {
    return {addInOrder(a.re, b.re), addInOrder(a.im, b.im)};
}

static inline SplitVec operator-(SplitVec a, SplitVec b) {
    return {_mm_sub_ps(a.re, b.re), _mm_sub_ps(a.im, b.im)};
}

// a * w, or a * conj(w) for the inverse.
template <bool kForward>
static inline SplitVec mulFactor(SplitVec a, __m128 wre, __m128 wim) {
    if (kForward)
        return {_mm_sub_ps(mulInOrder(a.re, wre), mulInOrder(a.im, wim)),
                addInOrder(mulInOrder(a.re, wim), mulInOrder(a.im, wre))};
    return {addInOrder(mulInOrder(a.re, wre), mulInOrder(a.im, wim)),
            _mm_sub_ps(mulInOrder(a.im, wre), mulInOrder(a.re, wim))};
}

// t1 - i*t3 (forward) or t1 + i*t3 (inverse), and the other one.
template <bool kForward>
static inline SplitVec addMinusI(SplitVec t1, SplitVec t3) {
    if (kForward) return {addInOrder(t1.re, t3.im), _mm_sub_ps(t1.im, t3.re)};
    return {_mm_sub_ps(t1.re, t3.im), addInOrder(t1.im, t3.re)};
}

template <bool kForward>
static inline SplitVec addPlusI(SplitVec t1, SplitVec t3) {
    return addMinusI<!kForward>(t1, t3);
}

// One radix-4 butterfly on four vectors of four consecutive j. The second
// quarter holds the sub-transform of the elements = 2 (mod 4), hence w^2j on
// y1 and w^j on y2. `w` is one table group: re/im of w^j, w^2j, w^3j.
template <bool kForward>
static inline void radix4(float* p0, float* p1, float* p2, float* p3, const float* w) {
    SplitVec y0 = loadSplit(p0);
    SplitVec y1 = mulFactor<kForward>(loadSplit(p1), _mm_load_ps(w + 8), _mm_load_ps(w + 12));
    SplitVec y2 = mulFactor<kForward>(loadSplit(p2), _mm_load_ps(w), _mm_load_ps(w + 4));
    SplitVec y3 = mulFactor<kForward>(loadSplit(p3), _mm_load_ps(w + 16), _mm_load_ps(w + 20));
    SplitVec t0 = y0 + y1;
    SplitVec t1 = y0 - y1;
    SplitVec t2 = y2 + y3;
    SplitVec t3 = y2 - y3;
    storeSplit(p0, t0 + t2);
    storeSplit(p2, t0 - t2);
    storeSplit(p1, addMinusI<kForward>(t1, t3));
    storeSplit(p3, addPlusI<kForward>(t1, t3));
}

#if defined(__AVX__)
// The wide copy of the method (tier 5's AVX2 objects) runs the radix-4
// stages on two table groups at once: the 8 real parts of groups j and j+4
// in one register, the 8 imaginary parts in another, every lane computed by
// the operations of radix4 in its order, so the bits are radix4's.
struct SplitVec8 {
    __m256 re;
    __m256 im;
};

#define ZEB_FFT_IN_ORDER8(name, instruction)                                \
    static inline __m256 name(__m256 a, __m256 b) {                         \
        __m256 r;                                                           \
        __asm__("v" instruction " %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));  \
        return r;                                                           \
    }
ZEB_FFT_IN_ORDER8(addInOrder8, "addps")
ZEB_FFT_IN_ORDER8(mulInOrder8, "mulps")
#undef ZEB_FFT_IN_ORDER8

// Groups g and g + 8 floats: [re | im] [re | im] -> [re re] [im im].
static inline SplitVec8 loadSplit8(const float* p) {
    const __m256 a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
    return {_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31)};
}

static inline void storeSplit8(float* p, SplitVec8 v) {
    _mm256_storeu_ps(p, _mm256_permute2f128_ps(v.re, v.im, 0x20));
    _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(v.re, v.im, 0x31));
}

// Four factors of one table group beside the same four of the next (24
// floats further on).
static inline __m256 factors8(const float* w) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(w)), _mm_load_ps(w + 24), 1);
}

static inline SplitVec8 add8(SplitVec8 a, SplitVec8 b) {
    return {addInOrder8(a.re, b.re), addInOrder8(a.im, b.im)};
}
static inline SplitVec8 sub8(SplitVec8 a, SplitVec8 b) {
    return {_mm256_sub_ps(a.re, b.re), _mm256_sub_ps(a.im, b.im)};
}

template <bool kForward>
static inline SplitVec8 mulFactor8(SplitVec8 a, __m256 wre, __m256 wim) {
    if (kForward)
        return {_mm256_sub_ps(mulInOrder8(a.re, wre), mulInOrder8(a.im, wim)),
                addInOrder8(mulInOrder8(a.re, wim), mulInOrder8(a.im, wre))};
    return {addInOrder8(mulInOrder8(a.re, wre), mulInOrder8(a.im, wim)),
            _mm256_sub_ps(mulInOrder8(a.im, wre), mulInOrder8(a.re, wim))};
}

template <bool kForward>
static inline SplitVec8 addMinusI8(SplitVec8 t1, SplitVec8 t3) {
    if (kForward) return {addInOrder8(t1.re, t3.im), _mm256_sub_ps(t1.im, t3.re)};
    return {_mm256_sub_ps(t1.re, t3.im), addInOrder8(t1.im, t3.re)};
}

template <bool kForward>
static inline void radix4x2(float* p0, float* p1, float* p2, float* p3, const float* w) {
    SplitVec8 y0 = loadSplit8(p0);
    SplitVec8 y1 = mulFactor8<kForward>(loadSplit8(p1), factors8(w + 8), factors8(w + 12));
    SplitVec8 y2 = mulFactor8<kForward>(loadSplit8(p2), factors8(w), factors8(w + 4));
    SplitVec8 y3 = mulFactor8<kForward>(loadSplit8(p3), factors8(w + 16), factors8(w + 20));
    SplitVec8 t0 = add8(y0, y1);
    SplitVec8 t1 = sub8(y0, y1);
    SplitVec8 t2 = add8(y2, y3);
    SplitVec8 t3 = sub8(y2, y3);
    storeSplit8(p0, add8(t0, t2));
    storeSplit8(p2, sub8(t0, t2));
    storeSplit8(p1, addMinusI8<kForward>(t1, t3));
    storeSplit8(p3, addMinusI8<!kForward>(t1, t3));
}
#endif

// A 4-point DFT of four interleaved elements at s (bit-reversed input: s[0..3]
// hold natural indices 0, 2, 1, 3), returned in the working layout. The
// factor -i (+i) is a sign flip of one part followed by a swap of the parts.
template <class Tier, bool kForward>
static inline SplitVec dft4Split(const FloatComplex* s) {
    const SseConstants& c = kSseConstants;
    __m128 p = Tier::loadPair(s, s + 2);      // y0, y2
    __m128 q = Tier::loadPair(s + 1, s + 3);  // y1, y3
    __m128 sum = addInOrder(p, q);            // y0+y1, y2+y3
    __m128 dif = _mm_sub_ps(p, q);            // y0-y1, y2-y3
    dif = _mm_xor_ps(dif, constantVector(kForward ? c.flipRe1 : c.flipIm1));
    dif = _mm_shuffle_ps(dif, dif, _MM_SHUFFLE(2, 3, 1, 0));  // y0-y1, -+i(y2-y3)
    __m128 v = _mm_movelh_ps(sum, dif);
    __m128 w = _mm_movehl_ps(dif, sum);
    __m128 x01 = addInOrder(v, w);  // X0, X1
    __m128 x23 = _mm_sub_ps(v, w);  // X2, X3
    return {_mm_shuffle_ps(x01, x23, _MM_SHUFFLE(2, 0, 2, 0)),
            _mm_shuffle_ps(x01, x23, _MM_SHUFFLE(3, 1, 3, 1))};
}

#if defined(__AVX__)
// Two dft4Split at once: the 4-point DFT of the four elements at s0 in the
// low 128-bit half, of those at s1 in the high half; the in-lane shuffles
// and unpacks do in each half what dft4Split does.
template <class Tier, bool kForward>
static inline SplitVec8 dft4Split8(const FloatComplex* s0, const FloatComplex* s1) {
    const SseConstants& c = kSseConstants;
    const __m256 p = _mm256_insertf128_ps(_mm256_castps128_ps256(Tier::loadPair(s0, s0 + 2)),
                                          Tier::loadPair(s1, s1 + 2), 1);
    const __m256 q = _mm256_insertf128_ps(_mm256_castps128_ps256(Tier::loadPair(s0 + 1, s0 + 3)),
                                          Tier::loadPair(s1 + 1, s1 + 3), 1);
    const __m256 sum = addInOrder8(p, q);
    __m256 dif = _mm256_sub_ps(p, q);
    const __m128 flip = constantVector(kForward ? c.flipRe1 : c.flipIm1);
    dif = _mm256_xor_ps(dif, _mm256_insertf128_ps(_mm256_castps128_ps256(flip), flip, 1));
    dif = _mm256_shuffle_ps(dif, dif, _MM_SHUFFLE(2, 3, 1, 0));
    const __m256 v = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(sum), _mm256_castps_pd(dif)));
    const __m256 w = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(sum), _mm256_castps_pd(dif)));
    const __m256 x01 = addInOrder8(v, w);
    const __m256 x23 = _mm256_sub_ps(v, w);
    return {_mm256_shuffle_ps(x01, x23, _MM_SHUFFLE(2, 0, 2, 0)), _mm256_shuffle_ps(x01, x23, _MM_SHUFFLE(3, 1, 3, 1))};
}

static inline __m256 bothHalves(__m128 x) { return _mm256_insertf128_ps(_mm256_castps128_ps256(x), x, 1); }

// The low half's group to p, the high half's to p + apart floats.
static inline void storeHalves(float* p, intptr_t apart, SplitVec8 v) {
    _mm256_storeu_ps(p, _mm256_permute2f128_ps(v.re, v.im, 0x20));
    _mm256_storeu_ps(p + apart, _mm256_permute2f128_ps(v.re, v.im, 0x31));
}
#endif

// The 4-point DFT on the x87 unit, in place; each result is rounded to float
// once, when stored.
template <bool kForward>
static inline void dft4X87(FloatComplex* s) {
    long double y0r = s[0].re, y0i = s[0].im, y1r = s[1].re, y1i = s[1].im;
    long double y2r = s[2].re, y2i = s[2].im, y3r = s[3].re, y3i = s[3].im;
    long double ar = y0r + y1r, ai = y0i + y1i;
    long double br = y2r + y3r, bi = y2i + y3i;
    long double cr = y0r - y1r, ci = y0i - y1i;
    long double dr = y2r - y3r, di = y2i - y3i;
    s[0].re = static_cast<float>(ar + br);
    s[0].im = static_cast<float>(ai + bi);
    s[2].re = static_cast<float>(ar - br);
    s[2].im = static_cast<float>(ai - bi);
    if (kForward) {
        s[1].re = static_cast<float>(cr + di);
        s[1].im = static_cast<float>(ci - dr);
        s[3].re = static_cast<float>(cr - di);
        s[3].im = static_cast<float>(ci + dr);
    } else {
        s[1].re = static_cast<float>(cr - di);
        s[1].im = static_cast<float>(ci + dr);
        s[3].re = static_cast<float>(cr + di);
        s[3].im = static_cast<float>(ci - dr);
    }
}

// Odd order: each group of 8 elements is two 4-point DFTs joined by the
// 8-point factors, all four multiplied in full.
template <class Tier, bool kForward>
static inline void firstPassOdd(const FloatComplex* samps, intptr_t n, float* dst) {
    const SseConstants& c = kSseConstants;
    const __m128 wre = constantVector(c.w8re);
    const __m128 wim = constantVector(c.w8im);
    intptr_t g = 0;
#if defined(__AVX__)
    // Groups g and g + 8 in the two halves.
    for (; g + 16 <= n; g += 16) {
        SplitVec8 e = dft4Split8<Tier, kForward>(samps + g, samps + g + 8);
        SplitVec8 o = mulFactor8<kForward>(dft4Split8<Tier, kForward>(samps + g + 4, samps + g + 12),
                                           bothHalves(wre), bothHalves(wim));
        float* d = dst + 2 * g;
        storeHalves(d, 16, add8(e, o));
        storeHalves(d + 8, 16, sub8(e, o));
    }
    _mm256_zeroupper();
#endif
    for (; g < n; g += 8) {
        SplitVec e = dft4Split<Tier, kForward>(samps + g);
        SplitVec o = mulFactor<kForward>(dft4Split<Tier, kForward>(samps + g + 4), wre, wim);
        float* d = dst + 2 * g;
        storeSplit(d, e + o);
        storeSplit(d + 8, e - o);
    }
}

// Even order: each group of 16 elements is four 4-point DFTs and the radix-4
// stage of length 16 with the table's first block.
template <class Tier, bool kForward>
static inline void firstPassEven(const FloatComplex* samps, intptr_t n, float* dst,
                                 const float* w) {
    intptr_t g = 0;
#if defined(__AVX__)
    // Groups g and g + 16 in the two halves.
    for (; g + 32 <= n; g += 32) {
        SplitVec8 y0 = dft4Split8<Tier, kForward>(samps + g, samps + g + 16);
        SplitVec8 y1 = dft4Split8<Tier, kForward>(samps + g + 4, samps + g + 20);
        SplitVec8 y2 = dft4Split8<Tier, kForward>(samps + g + 8, samps + g + 24);
        SplitVec8 y3 = dft4Split8<Tier, kForward>(samps + g + 12, samps + g + 28);
        y1 = mulFactor8<kForward>(y1, bothHalves(_mm_load_ps(w + 8)), bothHalves(_mm_load_ps(w + 12)));
        y2 = mulFactor8<kForward>(y2, bothHalves(_mm_load_ps(w)), bothHalves(_mm_load_ps(w + 4)));
        y3 = mulFactor8<kForward>(y3, bothHalves(_mm_load_ps(w + 16)), bothHalves(_mm_load_ps(w + 20)));
        SplitVec8 t0 = add8(y0, y1);
        SplitVec8 t1 = sub8(y0, y1);
        SplitVec8 t2 = add8(y2, y3);
        SplitVec8 t3 = sub8(y2, y3);
        float* d = dst + 2 * g;
        storeHalves(d, 32, add8(t0, t2));
        storeHalves(d + 8, 32, addMinusI8<kForward>(t1, t3));
        storeHalves(d + 16, 32, sub8(t0, t2));
        storeHalves(d + 24, 32, addMinusI8<!kForward>(t1, t3));
    }
    _mm256_zeroupper();
#endif
    for (; g < n; g += 16) {
        SplitVec y0 = dft4Split<Tier, kForward>(samps + g);
        SplitVec y1 = dft4Split<Tier, kForward>(samps + g + 4);
        SplitVec y2 = dft4Split<Tier, kForward>(samps + g + 8);
        SplitVec y3 = dft4Split<Tier, kForward>(samps + g + 12);
        y1 = mulFactor<kForward>(y1, _mm_load_ps(w + 8), _mm_load_ps(w + 12));
        y2 = mulFactor<kForward>(y2, _mm_load_ps(w), _mm_load_ps(w + 4));
        y3 = mulFactor<kForward>(y3, _mm_load_ps(w + 16), _mm_load_ps(w + 20));
        SplitVec t0 = y0 + y1;
        SplitVec t1 = y0 - y1;
        SplitVec t2 = y2 + y3;
        SplitVec t3 = y2 - y3;
        float* d = dst + 2 * g;
        storeSplit(d, t0 + t2);
        storeSplit(d + 8, addMinusI<kForward>(t1, t3));
        storeSplit(d + 16, t0 - t2);
        storeSplit(d + 24, addPlusI<kForward>(t1, t3));
    }
}

// Sub-transform of n = 4..2^limit bit-reversed elements into natural order.
// `table` is the SIMD TwiddleTable of order log2 n; `work` (needed when
// samps is not 16-byte aligned) holds the working layout instead of samps.
template <class Tier, bool kForward>
static inline void subTransform(FloatComplex* samps, intptr_t n, const float* table,
                                float* work) {
    if (n == 4) {
        dft4X87<kForward>(samps);
        return;
    }
    const bool inPlace = aligned16(samps);
    float* dst = inPlace ? reinterpret_cast<float*>(samps) : work;

    // n has its bit at an odd position for 8, 32, 128, ...
    const bool oddOrder = (static_cast<uint64_t>(n) & 0xAAAAAAAAAAAAAAAAull) != 0;
    const float* block = table;
    intptr_t length;
    if (oddOrder) {
        firstPassOdd<Tier, kForward>(samps, n, dst);
        length = 32;
    } else {
        firstPassEven<Tier, kForward>(samps, n, dst, block);
        block += 24;  // the block of length 16: one group
        length = 64;
    }

    for (; length <= n; length *= 4) {
        const intptr_t quarter = length / 4;
#if defined(__AVX__)
        if (quarter >= 8) {
            for (intptr_t base = 0; base < n; base += length) {
                float* p0 = dst + 2 * base;
                for (intptr_t j = 0; j < quarter; j += 8)
                    radix4x2<kForward>(p0 + 2 * j, p0 + 2 * (j + quarter), p0 + 2 * (j + 2 * quarter),
                                       p0 + 2 * (j + 3 * quarter), block + 6 * j);
            }
            block += 6 * quarter;
            continue;
        }
#endif
        for (intptr_t base = 0; base < n; base += length) {
            float* p0 = dst + 2 * base;
            for (intptr_t j = 0; j < quarter; j += 4) {
                const float* w = block + 6 * j;
                Tier::prefetchFactors(w + 24, length);
                radix4<kForward>(p0 + 2 * j, p0 + 2 * (j + quarter), p0 + 2 * (j + 2 * quarter),
                                 p0 + 2 * (j + 3 * quarter), w);
            }
        }
        block += 6 * quarter;
    }

#if defined(__AVX__)
    // Two groups per step, back to interleaved elements (moves only).
    intptr_t stored = 0;
    for (; stored + 8 <= n; stored += 8) {
        const float* group = dst + 2 * stored;
        const __m256 a = _mm256_loadu_ps(group), b = _mm256_loadu_ps(group + 8);
        const __m256 re = _mm256_permute2f128_ps(a, b, 0x20), im = _mm256_permute2f128_ps(a, b, 0x31);
        const __m256 lo = _mm256_unpacklo_ps(re, im), hi = _mm256_unpackhi_ps(re, im);
        float* out = reinterpret_cast<float*>(samps + stored);
        _mm256_storeu_ps(out, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    _mm256_zeroupper();
    if (inPlace) {
        for (intptr_t g = stored; g < n; g += 4) Tier::storeGroupInPlace(dst + 2 * g);
    } else {
        for (intptr_t g = stored; g < n; g += 4) Tier::storeGroupTo(dst + 2 * g, samps + g);
    }
#else
    if (inPlace) {
        for (intptr_t g = 0; g < n; g += 4) Tier::storeGroupInPlace(dst + 2 * g);
    } else {
        for (intptr_t g = 0; g < n; g += 4) Tier::storeGroupTo(dst + 2 * g, samps + g);
    }
#endif
}

// (a, b) becomes (a + b, a - b) on the x87 unit.
static inline void dft2X87(FloatComplex* x) {
    const long double ar = x[0].re, ai = x[0].im, br = x[1].re, bi = x[1].im;
    x[0].re = static_cast<float>(ar + br);
    x[0].im = static_cast<float>(ai + bi);
    x[1].re = static_cast<float>(ar - br);
    x[1].im = static_cast<float>(ai - bi);
}

// Bit-reversed input, natural output. Up to kMaxKernel points one kernel call;
// above, blocks of kBlockLength points built from kMaxKernel-point chunks
// (last chunk first) and radix-2 stages, then radix-2 stages over the whole.
template <class Tier>
static inline void runDriver(FloatComplex* samps, intptr_t n, bool forward,
                             const FloatComplex* table, const FloatComplex* subTable,
                             ThreadContext* context) {
    if (n < 2) return;
    if (n == 2) {
        dft2X87(samps);
        return;
    }
    auto kernel = forward ? &subTransform<Tier, true> : &subTransform<Tier, false>;
    const intptr_t chunkLength = n < Tier::kMaxKernel ? n : Tier::kMaxKernel;
    // Chunks share the buffer's alignment (chunkLength * 8 is a multiple of 16).
    float* work = nullptr;
    if (n > 4 && !aligned16(samps))
        work = reinterpret_cast<float*>(
            fft::getWorkBuffer(context, static_cast<int32_t>(chunkLength), fft::kFftWorkBufferSlot));
    if (n <= Tier::kMaxKernel) {
        kernel(samps, n, reinterpret_cast<const float*>(table), work);
        return;
    }
    const float* chunkTable = reinterpret_cast<const float*>(subTable);
    const intptr_t blockLength = n < Tier::kBlockLength ? n : Tier::kBlockLength;
    for (intptr_t block = 0; block < n; block += blockLength) {
        FloatComplex* b = samps + block;
        for (intptr_t c = blockLength - chunkLength; c >= 0; c -= chunkLength)
            kernel(b + c, chunkLength, chunkTable, work);
        fft::radix2DitCombine(b, blockLength, chunkLength, table, n, forward, 256,
                              Tier::kBlockLength, typename Tier::Prefetch());
    }
    if (blockLength < n)
        fft::radix2DitCombine(samps, n, blockLength, table, n, forward, 256, Tier::kBlockLength,
                              typename Tier::Prefetch());
}

// The two floats one by one through the x87 unit.
static inline void swapFloatX87(float* a, float* b) {
    __asm__ volatile(
        "flds %0\n\t"
        "flds %1\n\t"
        "fstps %0\n\t"
        "fstps %1"
        : "+m"(*a), "+m"(*b)
        :
        : "st", "st(1)");
}

static inline void swapElementsX87(FloatComplex* a, FloatComplex* b) {
    swapFloatX87(&a->re, &b->re);
    swapFloatX87(&a->im, &b->im);
}

// The BitRevTable holds pairs (2e, 2f) up to a 0, then the self-reversed
// 2e up to a second 0: pair(e, f) for each pair, then self(e) for the first
// 0 and each self-reversed entry.
template <class Pair, class Self>
static inline void walkBitRevTable(const int32_t* table, Pair pair, Self self) {
    intptr_t k = 0;
    for (;;) {
        const intptr_t e = static_cast<intptr_t>(static_cast<uint32_t>(table[k]) / 2);
        if (e < 1) break;
        const intptr_t f = static_cast<intptr_t>(static_cast<uint32_t>(table[k + 1]) / 2);
        pair(e, f);
        k += 2;
    }
    do {
        self(static_cast<intptr_t>(static_cast<uint32_t>(table[k]) / 2));
    } while (table[++k] != 0);
}

// The swaps of the BitRevTable: for each pair (4i, 4c), elements 2i/2c,
// 2i+1/n/2+2c, n/2+2i/2c+1 and n/2+2i+1/n/2+2c+1; then 2i+1/n/2+2i for i = 0
// (the 0 closing the pairs) and for every self-reversed i.
template <void (*kSwap)(FloatComplex*, FloatComplex*)>
static inline void bitRevSwaps(FloatComplex* x, intptr_t n, const int32_t* table) {
    const intptr_t half = n / 2;
    walkBitRevTable(
        table,
        [&](intptr_t e, intptr_t f) {
            kSwap(x + e, x + f);
            kSwap(x + e + 1, x + half + f);
            kSwap(x + half + e, x + f + 1);
            kSwap(x + half + e + 1, x + half + f + 1);
        },
        [&](intptr_t e) { kSwap(x + e + 1, x + half + e); });
}

// The table's walk on an 8-byte-aligned buffer: the four swaps of a pair
// (and the one of a self-reversed i) as one transposed exchange of 2x2
// blocks (elements e, e+1 and n/2+e, n/2+e+1 with f, f+1 and n/2+f, n/2+f+1).
template <class Tier>
static inline void bitRevPairSwaps(FloatComplex* x, intptr_t n, const int32_t* table) {
    const intptr_t half = n / 2;
    walkBitRevTable(
        table, [&](intptr_t e, intptr_t f) { Tier::swapBlocks2x2(x + e, x + half + e, x + f, x + half + f); },
        [&](intptr_t e) { Tier::swapBlocks2x2(x + e, x + half + e, x + e, x + half + e); });
}

// Long transforms walk the same swaps in cache-sized blocks. An
// 8-byte-aligned buffer moves its elements in 16-byte units, two at a time
// (Tier::swapBlocks2x2), which changes no bit; any other moves each float
// through the x87 unit, as before, touching no self-reversed element.
template <class Tier>
static inline void bitRevPermute(FloatComplex* samps, intptr_t n, const int32_t* table) {
    if (n < 4) return;
    int32_t m = 0;  // the order; a loop, since bit scans come as tzcnt under generic tuning
    while ((intptr_t{1} << m) < n) ++m;
    if (aligned8(samps)) {
        if (m >= fft::kBitRevBlockedMinOrder)
            fft::bitRevSwapsBlockedPairs(samps, m, Tier::swapBlocks2x2);
        else
            bitRevPairSwaps<Tier>(samps, n, table);
        return;
    }
    if (m >= fft::kBitRevBlockedMinOrder) {
        fft::bitRevSwapsBlocked(samps, m, swapElementsX87);
    } else {
        bitRevSwaps<swapElementsX87>(samps, n, table);
    }
}

}  // namespace zeb::sse
