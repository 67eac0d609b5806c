// The SSE method of tiers 4 and 5, included by the kernel source that the
// build compiles once per SSE tier with that tier's flags. Each copy lives in
// its tier's namespace with internal linkage, so the tier-4 copy can never be
// swapped for the tier-5 one.
//
// Only SSE1 intrinsics: 8-byte moves go through movlps/movhps rather than
// the MMX registers, so there is no MMX state to clear on return.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <xmmintrin.h>

#include "align.h"
#include "sse_pairs.h"
#include "zeb.h"

namespace zeb::ZEB_TIER {
namespace {

// Above these float counts (left after the alignment head) fill and copy
// stream past the cache.
constexpr size_t kFillStreamAbove = 4112;
constexpr size_t kCopyStreamAbove = 2064;
// Scalar operations switch to unaligned-form blocks from this count on.
constexpr size_t kScalarUnalignedFrom = 4104;
// Vector operations keep aligned cached stores up to this count.
constexpr size_t kVectorCachedUpTo = 1031;
// The complex product prefetches from this many complex elements on.
constexpr size_t kComplexPrefetchFrom = 516;

// Four floats at p as two 8-byte pairs (p is only 8-byte aligned).
inline __m128 load8x2(const float* p) { return loadPairs(p, p + 2); }
inline void store8x2(float* p, __m128 v) { storePairs(p, p + 2, v); }
// Single floats move as 32-bit integers: a scalar float move may otherwise
// be compiled to an x87 load and store, which would quiet a signalling NaN.
typedef uint32_t __attribute__((may_alias)) Word;
inline void move4(const float* s, float* d) {
    *reinterpret_cast<Word*>(d) = *reinterpret_cast<const Word*>(s);
}
inline void store4(float* d, uint32_t bits) { *reinterpret_cast<Word*>(d) = bits; }
inline void move8(const float* s, float* d) {
    _mm_storel_pi(reinterpret_cast<__m64*>(d),
                  _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(s)));
}

// A prefetch is only a hint and never faults, so it may name addresses
// outside the vectors; the address is formed as an integer for that reason.
inline void prefetchAt(const void* p, ptrdiff_t byteOffset) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + byteOffset),
                 _MM_HINT_T0);
}

inline __m128 broadcastBits(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof value);
    return _mm_set1_ps(value);
}

// Writes r floats from d on, each with the pattern `bits`.
inline void fillFloats(float* d, size_t r, uint32_t bits) {
    const __m128 v = broadcastBits(bits);
    while (r > 0 && !aligned16(d)) {
        store4(d, bits);
        ++d;
        --r;
    }
    if (r > kFillStreamAbove) {
        do {
            _mm_stream_ps(d, v);
            _mm_stream_ps(d + 4, v);
            _mm_stream_ps(d + 8, v);
            _mm_stream_ps(d + 12, v);
            d += 16;
            r -= 16;
        } while (r >= 16);
        _mm_sfence();
    } else {
        while (r >= 16) {
            for (int k = 0; k < 16; k += 4) {
                _mm_storel_pi(reinterpret_cast<__m64*>(d + k), v);
                _mm_storeh_pi(reinterpret_cast<__m64*>(d + k + 2), v);
            }
            d += 16;
            r -= 16;
        }
    }
    while (r >= 4) {
        _mm_storeu_ps(d, v);
        d += 4;
        r -= 4;
    }
    while (r > 0) {
        store4(d, bits);
        ++d;
        --r;
    }
}

// Sixteen floats at a time to an aligned d while r >= 16 (r >= 16 on entry),
// each four read by `load`.
template <class Load>
inline void copyBlocks(const float*& s, float*& d, size_t& r, Load load) {
    do {
        _mm_store_ps(d, load(s));
        _mm_store_ps(d + 4, load(s + 4));
        _mm_store_ps(d + 8, load(s + 8));
        _mm_store_ps(d + 12, load(s + 12));
        s += 16;
        d += 16;
        r -= 16;
    } while (r >= 16);
}

// Copies r floats from s to d, aligning on the destination. The block form
// follows the source's alignment after the head.
inline void copyFloats(const float* s, float* d, size_t r) {
    while (r > 0 && !aligned16(d)) {
        move4(s, d);
        ++s;
        ++d;
        --r;
    }
    if (r >= 16) {
        if (r > kCopyStreamAbove) {
            const bool prefetch = !aligned8(s);
            do {
                if (prefetch) {
                    prefetchAt(s, 96);
                    prefetchAt(s, 128);
                }
                _mm_stream_ps(d, load8x2(s));
                _mm_stream_ps(d + 4, load8x2(s + 4));
                _mm_stream_ps(d + 8, load8x2(s + 8));
                _mm_stream_ps(d + 12, load8x2(s + 12));
                s += 16;
                d += 16;
                r -= 16;
            } while (r >= 16);
            _mm_sfence();
        } else if (aligned16(s)) {
            copyBlocks(s, d, r, [](const float* p) { return _mm_load_ps(p); });
        } else if (aligned8(s)) {
            copyBlocks(s, d, r, [](const float* p) { return _mm_loadu_ps(p); });
        } else {
            // A source 4 bytes off an 8-byte boundary: each 16 bytes as
            // 4 + 8 + 4, so every 8-byte load is aligned.
            do {
                for (int k = 0; k < 16; k += 4) {
                    move4(s + k, d + k);
                    move8(s + k + 1, d + k + 1);
                    move4(s + k + 3, d + k + 3);
                }
                s += 16;
                d += 16;
                r -= 16;
            } while (r >= 16);
        }
    }
    while (r >= 4) {
        _mm_store_ps(d, load8x2(s));
        s += 4;
        d += 4;
        r -= 4;
    }
    while (r > 0) {
        move4(s, d);
        ++s;
        ++d;
        --r;
    }
}

// The first operand is the destination's element: of two NaN operands the
// result is the first one's (quieted). The compiler may swap the operands of
// a sum or a product (and did, in the vector blocks of the products), so the
// instructions are written out with the destination's element in the
// register that receives the result.
#define ZEB_IN_ORDER(name, instruction)                                 \
    inline __m128 name(__m128 a, __m128 b) {                            \
        __asm__(instruction " %1, %0" : "+x"(a) : "x"(b));              \
        return a;                                                       \
    }
ZEB_IN_ORDER(addInOrder, "addps")
ZEB_IN_ORDER(subInOrder, "subps")
ZEB_IN_ORDER(mulInOrder, "mulps")
ZEB_IN_ORDER(addSingleInOrder, "addss")
ZEB_IN_ORDER(subSingleInOrder, "subss")
ZEB_IN_ORDER(mulSingleInOrder, "mulss")
#undef ZEB_IN_ORDER

struct AddOp {
    static __m128 ps(__m128 a, __m128 b) { return addInOrder(a, b); }
    static __m128 ss(__m128 a, __m128 b) { return addSingleInOrder(a, b); }
};
struct SubOp {
    static __m128 ps(__m128 a, __m128 b) { return subInOrder(a, b); }
    static __m128 ss(__m128 a, __m128 b) { return subSingleInOrder(a, b); }
};
struct MpyOp {
    static __m128 ps(__m128 a, __m128 b) { return mulInOrder(a, b); }
    static __m128 ss(__m128 a, __m128 b) { return mulSingleInOrder(a, b); }
};

// d[k] = d[k] op val for k = n-1 down to 0. The head runs until the address
// just past the remaining elements is 16-byte aligned.
template <typename Op>
inline void scalarOp(float val, float* d, size_t n) {
    const __m128 v = _mm_set1_ps(val);
    size_t i = n;
    while (i > 0 && !aligned16(d + i)) {
        --i;
        _mm_store_ss(d + i, Op::ss(_mm_load_ss(d + i), v));
    }
    if (i >= kScalarUnalignedFrom) {
        do {
            i -= 8;
            _mm_storeu_ps(d + i + 4, Op::ps(_mm_loadu_ps(d + i + 4), v));
            _mm_storeu_ps(d + i, Op::ps(_mm_loadu_ps(d + i), v));
        } while (i >= 8);
    } else {
        while (i >= 8) {
            i -= 8;
            _mm_store_ps(d + i + 4, Op::ps(_mm_load_ps(d + i + 4), v));
            _mm_store_ps(d + i, Op::ps(_mm_load_ps(d + i), v));
        }
    }
    while (i > 0) {
        --i;
        _mm_store_ss(d + i, Op::ss(_mm_load_ss(d + i), v));
    }
}

// d[k] = d[k] op s[k] for k = n-1 down to 0, aligned on the destination; the
// second operand's alignment is tested once, at block entry.
template <typename Op>
inline void vectorOp(const float* s, float* d, size_t n) {
    size_t i = n;
    while (i > 0 && !aligned16(d + i)) {
        --i;
        _mm_store_ss(d + i, Op::ss(_mm_load_ss(d + i), _mm_load_ss(s + i)));
    }
    if (i >= 8) {
        if (i <= kVectorCachedUpTo && aligned16(d + i - 8) && aligned16(s + i - 8)) {
            do {
                i -= 8;
                _mm_store_ps(d + i + 4, Op::ps(_mm_load_ps(d + i + 4), _mm_load_ps(s + i + 4)));
                _mm_store_ps(d + i, Op::ps(_mm_load_ps(d + i), _mm_load_ps(s + i)));
            } while (i >= 8);
        } else {
            do {
                i -= 8;
                _mm_stream_ps(d + i + 4, Op::ps(_mm_loadu_ps(d + i + 4), _mm_loadu_ps(s + i + 4)));
                _mm_stream_ps(d + i, Op::ps(_mm_loadu_ps(d + i), _mm_loadu_ps(s + i)));
            } while (i >= 8);
            _mm_sfence();
        }
    }
    while (i > 0) {
        --i;
        _mm_store_ss(d + i, Op::ss(_mm_load_ss(d + i), _mm_load_ss(s + i)));
    }
}

// dst[k] = dst[k] * src[k], four complex elements per step from the top.
// Every product is rounded to float before the difference and the sum.
inline void complexMpy(const FloatComplex* src, FloatComplex* dst, size_t n) {
    const float* s = reinterpret_cast<const float*>(src);
    float* d = reinterpret_cast<float*>(dst);
    const bool prefetch = n >= kComplexPrefetchFrom;
    size_t i = n;
    while (i >= 4) {
        i -= 4;
        float* db = d + 2 * i;
        const float* sb = s + 2 * i;
        if (prefetch) {
            prefetchAt(db, -64);
            prefetchAt(db, -32);
            prefetchAt(sb, -64);
            prefetchAt(sb, -32);
        }
        const __m128 a01 = load8x2(db), a23 = load8x2(db + 4);
        const __m128 b01 = load8x2(sb), b23 = load8x2(sb + 4);
        const __m128 ar = _mm_shuffle_ps(a01, a23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 ai = _mm_shuffle_ps(a01, a23, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 br = _mm_shuffle_ps(b01, b23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 bi = _mm_shuffle_ps(b01, b23, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 re = subInOrder(mulInOrder(ar, br), mulInOrder(ai, bi));
        const __m128 im = addInOrder(mulInOrder(ar, bi), mulInOrder(ai, br));
        store8x2(db, _mm_unpacklo_ps(re, im));
        store8x2(db + 4, _mm_unpackhi_ps(re, im));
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

// No SIMD: blocks of 8 elements as 16 consecutive 32-bit stores, then the
// rest one element at a time. Volatile keeps the stores as written.
inline void setComplex(uint32_t reBits, uint32_t imBits, FloatComplex* dst, size_t n) {
    volatile Word* d = reinterpret_cast<volatile Word*>(dst);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        for (size_t k = 0; k < 8; ++k) {
            d[2 * (i + k)] = reBits;
            d[2 * (i + k) + 1] = imBits;
        }
    }
    for (; i < n; ++i) {
        d[2 * i] = reBits;
        d[2 * i + 1] = imBits;
    }
}

}  // namespace
}  // namespace zeb::ZEB_TIER
