// The SSE tiers' spectrum method. The build compiles it once per SSE tier, in
// that tier's namespace and with its instruction-set flags; everything here
// has internal linkage so that neither tier can end up calling the other's
// copy.
#pragma once

#include <stdint.h>
#include <xmmintrin.h>

#include "align.h"
#include "spectrum/kernels.h"
#include "spectrum/x87.h"

namespace zeb::ZEB_TIER {
namespace {

// ---- Squared magnitudes (x87) ---------------------------------------------

inline void powerSpectr(const FloatComplex* src, float* spectr, int32_t length) {
    int32_t k = 0;
    if (length >= 8) {
        x87SquaredMagnitudesByEight(src, spectr, length / 8);
        k = length & ~7;
    }
    for (; k < length; ++k) spectr[k] = squaredMagnitude(src[k]);
}

// ---- Square roots ------------------------------------------------------------

struct RootConstants {
    __m128 three;
    __m128 half;
    __m128 smallestNormal;
    __m128 largestFinite;
};

inline RootConstants rootConstants() {
    return RootConstants{_mm_set1_ps(3.0f), _mm_set1_ps(0.5f), _mm_set1_ps(1.17549435e-38f),
                         _mm_set1_ps(3.40282347e+38f)};
}

// All-ones lanes for positive, normal, finite values; the compares are false
// for NaN, so one mask covers every lane the estimate cannot take.
inline __m128 ordinaryLanes(__m128 x, const RootConstants& k) {
    return _mm_and_ps(_mm_cmpge_ps(x, k.smallestNormal), _mm_cmple_ps(x, k.largestFinite));
}

// One Newton step for 1/sqrt(x) folded into the product with x, in exactly
// this order: (3 - r*p) * 0.5 * p with p = x*r.
inline __m128 newtonRoot(__m128 x, const RootConstants& k) {
    const __m128 r = _mm_rsqrt_ps(x);
    const __m128 p = _mm_mul_ps(x, r);
    return _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(k.three, _mm_mul_ps(r, p)), k.half), p);
}

inline __m128 root4(__m128 x, const RootConstants& k) {
    if (_mm_movemask_ps(ordinaryLanes(x, k)) == 0xF) return newtonRoot(x, k);
    return _mm_sqrt_ps(x);
}

// An eight-lane group takes the exact root for both registers together.
inline void root8(__m128& a, __m128& b, const RootConstants& k) {
    if (_mm_movemask_ps(_mm_and_ps(ordinaryLanes(a, k), ordinaryLanes(b, k))) == 0xF) {
        a = newtonRoot(a, k);
        b = newtonRoot(b, k);
    } else {
        a = _mm_sqrt_ps(a);
        b = _mm_sqrt_ps(b);
    }
}

// Lanes without data hold 3.0, so they never force the exact path.
inline void rootPair(const float* src, float* dst, const RootConstants& k) {
    const __m128 x = _mm_loadl_pi(k.three, reinterpret_cast<const __m64*>(src));
    _mm_storel_pi(reinterpret_cast<__m64*>(dst), root4(x, k));
}

inline void rootSingle(const float* src, float* dst, const RootConstants& k) {
    const __m128 x = _mm_move_ss(k.three, _mm_load_ss(src));
    _mm_store_ss(dst, root4(x, k));
}

// Fours, then a pair, a single. kStream: dst is 16-byte aligned and the fours
// go out with non-temporal stores.
template <bool kStream>
inline void rootTail(const float* src, float* dst, intptr_t n, const RootConstants& k) {
    for (; n >= 4; n -= 4, src += 4, dst += 4) {
        const __m128 r = root4(_mm_loadu_ps(src), k);
        if (kStream)
            _mm_stream_ps(dst, r);
        else
            _mm_storeu_ps(dst, r);
    }
    if (n >= 2) {
        rootPair(src, dst, k);
        src += 2;
        dst += 2;
        n -= 2;
    }
    if (n > 0) rootSingle(src, dst, k);
}

// The source's first aligned block, lanes O..3 = src[0..3-O], built without
// touching the bytes before src; lanes below O are don't-care.
template <int O>
inline __m128 firstBlock(const float* src, const RootConstants& k) {
    if constexpr (O == 1) {
        const __m128 s0 = _mm_load_ss(src);
        const __m128 high = _mm_loadh_pi(k.three, reinterpret_cast<const __m64*>(src + 1));
        return _mm_shuffle_ps(s0, high, _MM_SHUFFLE(3, 2, 0, 0));
    } else if constexpr (O == 2) {
        return _mm_loadh_pi(k.three, reinterpret_cast<const __m64*>(src));
    } else {
        const __m128 s0 = _mm_load_ss(src);
        return _mm_shuffle_ps(s0, s0, _MM_SHUFFLE(0, 0, 0, 0));
    }
}

// {lo[O..3], hi[0..O-1]}: four consecutive source elements from two aligned
// blocks.
template <int O>
inline __m128 realign(__m128 lo, __m128 hi) {
    if constexpr (O == 1) {
        const __m128 t = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(0, 0, 3, 3));
        return _mm_shuffle_ps(lo, t, _MM_SHUFFLE(2, 0, 2, 1));
    } else if constexpr (O == 2) {
        return _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(1, 0, 3, 2));
    } else {
        const __m128 t = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(0, 0, 3, 3));
        return _mm_shuffle_ps(t, hi, _MM_SHUFFLE(2, 1, 2, 0));
    }
}

// dst 16-byte aligned, src O floats past a 16-byte boundary. The source is
// read with aligned loads only inside the vector, each element once: the
// last aligned block of a step is carried into the next, and what is left
// in it at the end goes through a small stack copy with the remaining
// elements.
template <int O>
inline void rootShifted(const float* src, float* dst, intptr_t n, const RootConstants& k) {
    if (n < 12 - O) {
        rootTail<true>(src, dst, n, k);
        return;
    }
    const float* base = src - O;  // aligned; base[0..O-1] lie before the vector
    __m128 carry = firstBlock<O>(src, k);
    do {
        const __m128 b1 = _mm_load_ps(base + 4);
        const __m128 b2 = _mm_load_ps(base + 8);
        __m128 x0 = realign<O>(carry, b1);
        __m128 x1 = realign<O>(b1, b2);
        root8(x0, x1, k);
        _mm_stream_ps(dst, x0);
        _mm_stream_ps(dst + 4, x1);
        carry = b2;
        base += 8;
        dst += 8;
        n -= 8;
    } while (n >= 12 - O);
    // Here 4-O <= n < 12-O, and carry holds the next 4-O elements.
    if (n >= 8 - O) {
        const __m128 b1 = _mm_load_ps(base + 4);
        _mm_stream_ps(dst, root4(realign<O>(carry, b1), k));
        carry = b1;
        base += 4;
        dst += 4;
        n -= 4;
    }
    alignas(16) float rest[8];
    _mm_store_ps(rest, carry);
    for (intptr_t i = 4 - O; i < n; ++i) rest[O + i] = base[O + i];
    rootTail<true>(rest + O, dst, n, k);
}

inline void sqrt2(const float* src, float* dst, int32_t len) {
    const RootConstants k = rootConstants();
    intptr_t n = len;
    if (((reinterpret_cast<uintptr_t>(src) | reinterpret_cast<uintptr_t>(dst)) & 3) != 0) {
        // Elements off their natural alignment: unaligned fours throughout.
        rootTail<false>(src, dst, n, k);
        _mm_sfence();
        return;
    }
    // Peel until the destination is 16-byte aligned.
    if ((reinterpret_cast<uintptr_t>(dst) & 4) != 0) {
        rootSingle(src, dst, k);
        ++src;
        ++dst;
        --n;
    }
    if (n >= 2 && (reinterpret_cast<uintptr_t>(dst) & 8) != 0) {
        rootPair(src, dst, k);
        src += 2;
        dst += 2;
        n -= 2;
    }
    if (!aligned16(dst)) {
        // Too short to reach the boundary: at most one element is left.
        if (n > 0) rootSingle(src, dst, k);
        _mm_sfence();
        return;
    }
    if ((reinterpret_cast<uintptr_t>(src) & 16) != 0 && n >= 4) {
        _mm_stream_ps(dst, root4(_mm_loadu_ps(src), k));
        src += 4;
        dst += 4;
        n -= 4;
    }
    switch ((reinterpret_cast<uintptr_t>(src) >> 2) & 3) {
        case 0:
            for (; n >= 8; n -= 8, src += 8, dst += 8) {
                __m128 x0 = _mm_load_ps(src);
                __m128 x1 = _mm_load_ps(src + 4);
                root8(x0, x1, k);
                _mm_stream_ps(dst, x0);
                _mm_stream_ps(dst + 4, x1);
            }
            rootTail<true>(src, dst, n, k);
            break;
        case 1: rootShifted<1>(src, dst, n, k); break;
        case 2: rootShifted<2>(src, dst, n, k); break;
        default: rootShifted<3>(src, dst, n, k); break;
    }
    // The non-temporal stores must be visible before the caller reads them.
    _mm_sfence();
}

// ---- Hann window -----------------------------------------------------------------
// Both kernels run y_k = 0.5*cos(2pi k/(n-1)) on the x87 from y_-1 = h with
// multiplier m, and weight sample k and its mirror n-1-k by 0.5 - y_k. The
// middle sample of an odd window (weight 1) is never touched.

inline void scaleSample(FloatComplex* z, long double w) {
    z->re = static_cast<float>(z->re * w);
    z->im = static_cast<float>(z->im * w);
}

// One pair per step. The recurrence (one multiply and one subtract per step)
// is the longest dependency chain and bounds the speed, so each step issues
// it first, for y_{k+1}, before weighting pair k: the chain's operations are
// then older than the weighting's and win the x87 units. Written out because
// the compiler moves every product through memory into an SSE register.
inline void hannLong(FloatComplex* buffer, int32_t n, double h, double m) {
    static const float half = 0.5f;
    FloatComplex* front = buffer;
    FloatComplex* mirror = buffer + (n - 1);
    FloatComplex* const end = buffer + n / 2;
    __asm__ volatile(
        "fldl %[m]\n\t"
        "fldl %[h]\n\t"
        "flds %[half]\n\t"             // y_0, y_-1, m
        ".p2align 6\n"
        "1:\n\t"
        ZEB_X87_HANN_RECURRENCE  // y_k, y_k+1 = m*y_k - y_k-1, m; a copy of y_k
        "fsubrs %[half]\n\t"           // w = 0.5 - y_k, y_k+1, y_k, m
        ZEB_X87_HANN_WEIGHT_PAIR
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"
        "fstp %%st(0)"
        : [front] "+r"(front), [mirror] "+r"(mirror)
        : [end] "r"(end), [half] "m"(half), [h] "m"(h), [m] "m"(m)
        : "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}

template <bool Aligned>
inline __m128 loadSamples(const FloatComplex* p) {
    const float* f = reinterpret_cast<const float*>(p);
    return Aligned ? _mm_load_ps(f) : _mm_loadu_ps(f);
}

template <bool Aligned>
inline void storeSamples(FloatComplex* p, __m128 v) {
    float* f = reinterpret_cast<float*>(p);
    if (Aligned)
        _mm_store_ps(f, v);
    else
        _mm_storeu_ps(f, v);
}

// Stores y_k .. y_k+3 rounded to single and advances the recurrence four
// steps, y and previous staying on the x87 stack. The multiplier is read from
// memory so that the chain runs through the multiply directly instead of
// through a register copy of y.
#define ZEB_HANN_STEP(slot)                                                           \
    "fsts " slot "\n\t"                                                              \
    "flds %[m]\n\t"                                                                  \
    "fmul %%st(1), %%st\n\t"                                                         \
    "fsubp %%st, %%st(2)\n\t"                                                        \
    "fxch %%st(1)\n\t"

inline void hannAdvanceFour(long double& y, long double& previous, const float& m, float* ys) {
    __asm__(ZEB_HANN_STEP("%[y0]") ZEB_HANN_STEP("%[y1]") ZEB_HANN_STEP("%[y2]") ZEB_HANN_STEP("%[y3]")
            : "+t"(y), "+u"(previous), [y0] "=m"(ys[0]), [y1] "=m"(ys[1]), [y2] "=m"(ys[2]),
              [y3] "=m"(ys[3])
            : [m] "m"(m));
}

#undef ZEB_HANN_STEP

template <bool Aligned>
inline void hannShortSteps(FloatComplex* buffer, int32_t n, float h, float m) {
    const int32_t pairs = n / 2;
    long double previous = h;
    long double y = 0.5L;
    // The next four single-precision half-cosines, refilled by the x87 while
    // the SSE unit weights the previous four.
    alignas(16) float ys[4];
    const auto advance = [&]() { hannAdvanceFour(y, previous, m, ys); };
    advance();
    const __m128 signMask = _mm_set1_ps(-0.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    int32_t k = 0;
    for (; pairs - k >= 4; k += 4) {
        const __m128 w = _mm_add_ps(_mm_xor_ps(_mm_load_ps(ys), signMask), half);
        advance();
        FloatComplex* front = buffer + k;
        FloatComplex* mirror = buffer + (n - 4 - k);  // samples n-4-k .. n-1-k
        storeSamples<Aligned>(front, _mm_mul_ps(loadSamples<Aligned>(front), _mm_unpacklo_ps(w, w)));
        storeSamples<Aligned>(front + 2,
                              _mm_mul_ps(loadSamples<Aligned>(front + 2), _mm_unpackhi_ps(w, w)));
        storeSamples<Aligned>(mirror + 2, _mm_mul_ps(loadSamples<Aligned>(mirror + 2),
                                                     _mm_shuffle_ps(w, w, _MM_SHUFFLE(0, 0, 1, 1))));
        storeSamples<Aligned>(mirror, _mm_mul_ps(loadSamples<Aligned>(mirror),
                                                 _mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 3, 3))));
    }
    for (int32_t j = 0; k < pairs; ++k, ++j) {
        const long double w = 0.5L - static_cast<long double>(ys[j]);
        scaleSample(buffer + k, w);
        scaleSample(buffer + (n - 1 - k), w);
    }
}

inline void hannShort(FloatComplex* buffer, int32_t n, float h, float m) {
    if (aligned16(buffer) && n % 2 == 0)
        hannShortSteps<true>(buffer, n, h, m);
    else
        hannShortSteps<false>(buffer, n, h, m);
}

}  // namespace
}  // namespace zeb::ZEB_TIER
