// The SSE thresholds and extrema, shared by tiers 4 and 5 (the build compiles
// one copy per tier, in the tier's namespace, with its own flags). Only SSE and the MMX integer extensions are
// used, so tier 4 runs on processors without SSE2.
//
// MAXPS/MINPS return their second operand whenever either operand is NaN or
// the two compare equal, so the operand order below is part of the result.
#pragma once

#include <mmintrin.h>
#include <stdint.h>
#include <string.h>
#include <xmmintrin.h>

#include "align.h"

namespace zeb::ZEB_TIER {
namespace {

// op(a, b) = a > b ? a : b, on four lanes or on lane 0 alone.
struct SseMax {
    static __m128 packed(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
    static __m128 single(__m128 a, __m128 b) { return _mm_max_ss(a, b); }
    static __m64 shorts(__m64 a, __m64 b) { return _mm_max_pi16(a, b); }
};
// op(a, b) = a < b ? a : b.
struct SseMin {
    static __m128 packed(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
    static __m128 single(__m128 a, __m128 b) { return _mm_min_ss(a, b); }
    static __m64 shorts(__m64 a, __m64 b) { return _mm_min_pi16(a, b); }
};

// ---- zebsbThresh1 ------------------------------------------------------------
// x becomes op(x, thresh): the floor is the maximum, the ceiling the minimum.

template <class Op>
inline void threshOne(float* p, __m128 t) {
    _mm_store_ss(p, Op::single(_mm_load_ss(p), t));
}
template <class Op>
inline void threshTwo(float* p, __m128 t) {
    __m128 x = _mm_loadl_pi(t, reinterpret_cast<const __m64*>(p));
    _mm_storel_pi(reinterpret_cast<__m64*>(p), Op::packed(x, t));
}
template <class Op>
inline void threshFourUnaligned(float* p, __m128 t) {
    _mm_storeu_ps(p, Op::packed(_mm_loadu_ps(p), t));
}
template <class Op>
inline void threshFour(float* p, __m128 t) {
    _mm_store_ps(p, Op::packed(_mm_load_ps(p), t));
}

template <class Op>
inline void sseThreshFloat(float* p, int32_t r, uint32_t threshBits) {
    float threshValue;
    memcpy(&threshValue, &threshBits, sizeof threshValue);
    const __m128 t = _mm_set1_ps(threshValue);

    if (!alignedTo(p, 4)) {
        for (; r >= 4; r -= 4, p += 4) threshFourUnaligned<Op>(p, t);
    } else {
        // Head to a 32-byte boundary; a step that lacks elements leaves the
        // rest to the tail.
        if (!alignedTo(p, 8)) {
            threshOne<Op>(p, t);
            p += 1, r -= 1;
        }
        if (!alignedTo(p, 16) && r >= 2) {
            threshTwo<Op>(p, t);
            p += 2, r -= 2;
        }
        if (!alignedTo(p, 32) && r >= 4) {
            threshFour<Op>(p, t);
            p += 4, r -= 4;
        }
        if (alignedTo(p, 32)) {
            for (; r >= 8; r -= 8, p += 8) {
                _mm_prefetch(reinterpret_cast<const char*>(p + 32), _MM_HINT_T0);
                threshFour<Op>(p, t);
                threshFour<Op>(p + 4, t);
            }
            if (r >= 4) {
                threshFourUnaligned<Op>(p, t);
                p += 4, r -= 4;
            }
        }
    }
    if (r >= 2) {
        threshTwo<Op>(p, t);
        p += 2, r -= 2;
    }
    if (r == 1) threshOne<Op>(p, t);
}

// ---- zebwbThresh1 ------------------------------------------------------------

template <class Op>
inline void threshShortOne(int16_t* p, __m64 t) {
    __m64 x = _mm_cvtsi32_si64(*p);
    *p = static_cast<int16_t>(_mm_cvtsi64_si32(Op::shorts(x, t)));
}
template <class Op>
inline void threshShortTwo(int16_t* p, __m64 t) {
    int32_t pair;
    memcpy(&pair, p, sizeof pair);
    pair = _mm_cvtsi64_si32(Op::shorts(_mm_cvtsi32_si64(pair), t));
    memcpy(p, &pair, sizeof pair);
}
template <class Op>
inline void threshShortFour(int16_t* p, __m64 t) {
    // The position may be only 4-byte aligned: move the lanes with memcpy.
    __m64 x;
    memcpy(&x, p, sizeof x);
    x = Op::shorts(x, t);
    memcpy(p, &x, sizeof x);
}

template <class Op>
inline void sseThreshShort(int16_t* p, int32_t r, int16_t thresh) {
    const __m64 t = _mm_set1_pi16(thresh);
    // A step that lacks elements leaves the rest to the tail.
    if (!alignedTo(p, 4)) {
        threshShortOne<Op>(p, t);
        p += 1, r -= 1;
    }
    if (!alignedTo(p, 8) && r >= 2) {
        threshShortTwo<Op>(p, t);
        p += 2, r -= 2;
    }
    for (; !alignedTo(p, 32) && r >= 4; r -= 4, p += 4) threshShortFour<Op>(p, t);
    if (alignedTo(p, 32)) {
        for (; r >= 16; r -= 16, p += 16) {
            _mm_prefetch(reinterpret_cast<const char*>(p + 64), _MM_HINT_T0);
            __m64* q = reinterpret_cast<__m64*>(p);
            q[0] = Op::shorts(q[0], t);
            q[1] = Op::shorts(q[1], t);
            q[2] = Op::shorts(q[2], t);
            q[3] = Op::shorts(q[3], t);
        }
    }
    for (; r >= 4; r -= 4, p += 4) threshShortFour<Op>(p, t);
    if (r >= 2) {
        threshShortTwo<Op>(p, t);
        p += 2, r -= 2;
    }
    if (r == 1) threshShortOne<Op>(p, t);
    // The x87 code that may follow shares the MMX register file.
    _mm_empty();
}

// ---- zebsMax, zebsMin ----------------------------------------------------------
// Four-lane running extremes, op(accumulator, element). vec[0] seeds every
// lane and then enters again as the first element.

template <class Op>
inline __m128 reduceLanes(__m128 a) {
    const __m128 pairs = Op::packed(a, _mm_movehl_ps(a, a));  // op(A0,A2), op(A1,A3)
    return Op::single(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 1, 1, 1)));
}

template <class Op>
inline float sseExtremum(const float* p, int32_t r) {
    __m128 a = _mm_load_ss(p);
    a = _mm_shuffle_ps(a, a, 0);

    if (!alignedTo(p, 4)) {
        for (; r >= 4; r -= 4, p += 4) a = Op::packed(a, _mm_loadu_ps(p));
        a = reduceLanes<Op>(a);
    } else {
        while (!alignedTo(p, 16)) {
            a = Op::single(a, _mm_load_ss(p));
            p += 1;
            if (--r == 0) return _mm_cvtss_f32(a);
        }
        // Only lane 0 has taken elements so far; the others hold vec[0],
        // which lane 0 has seen, so a short rest needs no reduction.
        bool reduce = true;
        if (!alignedTo(p, 32)) {
            if (r >= 4) {
                a = Op::packed(a, _mm_load_ps(p));
                p += 4, r -= 4;
            } else {
                reduce = false;
            }
        }
        if (reduce) {
            if (r >= 16) {
                __m128 a1 = a, a2 = a, a3 = a;
                do {
                    _mm_prefetch(reinterpret_cast<const char*>(p + 32), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(p + 40), _MM_HINT_T0);
                    a = Op::packed(a, _mm_load_ps(p));
                    a1 = Op::packed(a1, _mm_load_ps(p + 4));
                    a2 = Op::packed(a2, _mm_load_ps(p + 8));
                    a3 = Op::packed(a3, _mm_load_ps(p + 12));
                    p += 16, r -= 16;
                } while (r >= 16);
                a = Op::packed(a, a2);
                a1 = Op::packed(a1, a3);
                a = Op::packed(a, a1);
            }
            for (; r >= 4; r -= 4, p += 4) a = Op::packed(a, _mm_load_ps(p));
            a = reduceLanes<Op>(a);
        }
    }
    for (; r > 0; --r, ++p) a = Op::single(a, _mm_load_ss(p));
    return _mm_cvtss_f32(a);
}

}  // namespace
}  // namespace zeb::ZEB_TIER
