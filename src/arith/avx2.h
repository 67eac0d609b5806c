// The wide form of tier 5's arithmetic, fill and copy: the SSE2 method of
// arith/sse.h with 32-byte vectors. Every element is computed by the same
// single-precision operation with the same operands in the same order as
// there (an element's result does not depend on which lane, or whether a
// scalar or a vector instruction, computes it), and fill and copy move bits,
// so the results are the SSE2 kernels' bits. Internal linkage.
#pragma once

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "arith/sse.h"

namespace zeb::ZEB_TIER {
namespace {

inline bool aligned32(const void* p) { return alignedTo(p, 32); }

// Eight results streamed past the cache as two 16-byte stores: 32-byte
// non-temporal stores ran at half the speed here.
inline void streamLanes(float* d, __m256 v) {
    _mm_stream_ps(d, _mm256_castps256_ps128(v));
    _mm_stream_ps(d + 4, _mm256_extractf128_ps(v, 1));
}

// Of two NaN operands the result is the first one's (quieted), and the
// first operand is the destination's element, as in arith/sse.h: the
// instructions are written out, since the compiler may swap the operands of
// a sum or a product.
#define ZEB_IN_ORDER(name, instruction, type)                                        \
    inline type name(type a, type b) {                                               \
        type r;                                                                      \
        __asm__(instruction " %2, %1, %0" : "=x"(r) : "x"(a), "xm"(b));              \
        return r;                                                                    \
    }
ZEB_IN_ORDER(addInOrder, "vaddps", __m256)
ZEB_IN_ORDER(subInOrder, "vsubps", __m256)
ZEB_IN_ORDER(mulInOrder, "vmulps", __m256)
#undef ZEB_IN_ORDER
// (The 128-bit and single-element forms are arith/sse.h's, assembled here
// in their legacy encodings, which is how the SSE2 kernels compute them.)

template <typename Op> struct Wide;
template <> struct Wide<AddOp> {
    static __m256 ps(__m256 a, __m256 b) { return addInOrder(a, b); }
    static __m128 ss(__m128 a, __m128 b) { return addSingleInOrder(a, b); }
};
template <> struct Wide<SubOp> {
    static __m256 ps(__m256 a, __m256 b) { return subInOrder(a, b); }
    static __m128 ss(__m128 a, __m128 b) { return subSingleInOrder(a, b); }
};
template <> struct Wide<MpyOp> {
    static __m256 ps(__m256 a, __m256 b) { return mulInOrder(a, b); }
    static __m128 ss(__m128 a, __m128 b) { return mulSingleInOrder(a, b); }
};

inline void fillFloatsWide(float* d, size_t r, uint32_t bits) {
    const __m256 v = _mm256_castps128_ps256(broadcastBits(bits));
    const __m256 v8 = _mm256_insertf128_ps(v, broadcastBits(bits), 1);
    while (r > 0 && !aligned32(d)) {
        store4(d, bits);
        ++d;
        --r;
    }
    if (r > kFillStreamAbove) {
        do {
            streamLanes(d, v8);
            streamLanes(d + 8, v8);
            d += 16;
            r -= 16;
        } while (r >= 16);
        _mm_sfence();
    } else {
        while (r >= 16) {
            _mm256_store_ps(d, v8);
            _mm256_store_ps(d + 8, v8);
            d += 16;
            r -= 16;
        }
    }
    if (r >= 8) {
        _mm256_store_ps(d, v8);
        d += 8;
        r -= 8;
    }
    _mm256_zeroupper();
    while (r > 0) {
        store4(d, bits);
        ++d;
        --r;
    }
}

inline void copyFloatsWide(const float* s, float* d, size_t r) {
    while (r > 0 && !aligned32(d)) {
        move4(s, d);
        ++s;
        ++d;
        --r;
    }
    if (r > kCopyStreamAbove) {
        do {
            streamLanes(d, _mm256_loadu_ps(s));
            streamLanes(d + 8, _mm256_loadu_ps(s + 8));
            s += 16;
            d += 16;
            r -= 16;
        } while (r >= 16);
        _mm_sfence();
    }
    while (r >= 8) {
        _mm256_store_ps(d, _mm256_loadu_ps(s));
        s += 8;
        d += 8;
        r -= 8;
    }
    _mm256_zeroupper();
    while (r > 0) {
        move4(s, d);
        ++s;
        ++d;
        --r;
    }
}

// d[k] = d[k] op val from the top, 16 at a time once the end of what is left
// is 32-byte aligned.
template <typename Op>
inline void scalarOpWide(float val, float* d, size_t n) {
    using Op8 = Wide<Op>;
    const __m128 v = _mm_set1_ps(val);
    const __m256 v8 = _mm256_set1_ps(val);
    size_t i = n;
    while (i > 0 && !aligned32(d + i)) {
        --i;
        _mm_store_ss(d + i, Op8::ss(_mm_load_ss(d + i), v));
    }
    while (i >= 16) {
        i -= 16;
        _mm256_store_ps(d + i + 8, Op8::ps(_mm256_load_ps(d + i + 8), v8));
        _mm256_store_ps(d + i, Op8::ps(_mm256_load_ps(d + i), v8));
    }
    if (i >= 8) {
        i -= 8;
        _mm256_store_ps(d + i, Op8::ps(_mm256_load_ps(d + i), v8));
    }
    _mm256_zeroupper();
    while (i > 0) {
        --i;
        _mm_store_ss(d + i, Op8::ss(_mm_load_ss(d + i), v));
    }
}

// d[k] = d[k] op s[k] from the top, aligned on the destination; streamed
// past the cache above the SSE2 kernel's bound, one whole cache line per
// step (the head runs to a 64-byte boundary), so that every line leaves the
// write-combining buffer complete.
template <typename Op>
inline void vectorOpWide(const float* s, float* d, size_t n) {
    using Op8 = Wide<Op>;
    size_t i = n;
    while (i > 0 && !alignedTo(d + i, 64)) {
        --i;
        _mm_store_ss(d + i, Op8::ss(_mm_load_ss(d + i), _mm_load_ss(s + i)));
    }
    if (i > kVectorCachedUpTo) {
        while (i >= 16) {
            i -= 16;
            streamLanes(d + i + 8, Op8::ps(_mm256_load_ps(d + i + 8), _mm256_loadu_ps(s + i + 8)));
            streamLanes(d + i, Op8::ps(_mm256_load_ps(d + i), _mm256_loadu_ps(s + i)));
        }
        _mm_sfence();
    }
    while (i >= 8) {
        i -= 8;
        _mm256_store_ps(d + i, Op8::ps(_mm256_load_ps(d + i), _mm256_loadu_ps(s + i)));
    }
    _mm256_zeroupper();
    while (i > 0) {
        --i;
        _mm_store_ss(d + i, Op8::ss(_mm_load_ss(d + i), _mm_load_ss(s + i)));
    }
}

// dst[k] = dst[k] * src[k], eight complex elements per step from the top,
// then a step of four and single ones, each product rounded to float before
// the difference and the sum. The in-lane shuffles give each 128-bit half
// the SSE2 kernel's arrangement, and the unpacks undo it.
inline void complexMpyWide(const FloatComplex* src, FloatComplex* dst, size_t n) {
    const float* s = reinterpret_cast<const float*>(src);
    float* d = reinterpret_cast<float*>(dst);
    const bool prefetch = n >= kComplexPrefetchFrom;
    size_t i = n;
    while (i >= 8) {
        i -= 8;
        float* db = d + 2 * i;
        const float* sb = s + 2 * i;
        if (prefetch) {
            prefetchAt(db, -64);
            prefetchAt(sb, -64);
        }
        const __m256 a0 = _mm256_loadu_ps(db), a1 = _mm256_loadu_ps(db + 8);
        const __m256 b0 = _mm256_loadu_ps(sb), b1 = _mm256_loadu_ps(sb + 8);
        const __m256 ar = _mm256_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 ai = _mm256_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 br = _mm256_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 bi = _mm256_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 re = subInOrder(mulInOrder(ar, br), mulInOrder(ai, bi));
        const __m256 im = addInOrder(mulInOrder(ar, bi), mulInOrder(ai, br));
        _mm256_storeu_ps(db, _mm256_unpacklo_ps(re, im));
        _mm256_storeu_ps(db + 8, _mm256_unpackhi_ps(re, im));
    }
    _mm256_zeroupper();
    if (i >= 4) {
        i -= 4;
        float* db = d + 2 * i;
        const float* sb = s + 2 * i;
        const __m128 a01 = _mm_loadu_ps(db), a23 = _mm_loadu_ps(db + 4);
        const __m128 b01 = _mm_loadu_ps(sb), b23 = _mm_loadu_ps(sb + 4);
        const __m128 ar = _mm_shuffle_ps(a01, a23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 ai = _mm_shuffle_ps(a01, a23, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 br = _mm_shuffle_ps(b01, b23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 bi = _mm_shuffle_ps(b01, b23, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 re = subInOrder(mulInOrder(ar, br), mulInOrder(ai, bi));
        const __m128 im = addInOrder(mulInOrder(ar, bi), mulInOrder(ai, br));
        _mm_storeu_ps(db, _mm_unpacklo_ps(re, im));
        _mm_storeu_ps(db + 4, _mm_unpackhi_ps(re, im));
    }
    while (i > 0) {
        --i;
        float* de = d + 2 * i;
        const float* se = s + 2 * i;
        const __m128 ar = _mm_load_ss(de), ai = _mm_load_ss(de + 1);
        const __m128 br = _mm_load_ss(se), bi = _mm_load_ss(se + 1);
        const __m128 re = subSingleInOrder(mulSingleInOrder(ar, br), mulSingleInOrder(ai, bi));
        const __m128 im = addSingleInOrder(mulSingleInOrder(ar, bi), mulSingleInOrder(ai, br));
        _mm_store_ss(de, re);
        _mm_store_ss(de + 1, im);
    }
}

}  // namespace
}  // namespace zeb::ZEB_TIER
