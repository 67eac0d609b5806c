// Tier 5's wide kernels of the thresholds and extrema (AVX2 objects).
//
// zebsbThresh1: the SSE2 kernel's operation, x = op(x, thresh) with x first
// (MAXPS/MINPS return the second operand for NaN and equal operands), on
// eight lanes. Each element's result is the same whichever lane or width
// computes it. zebwbThresh1: sixteen 16-bit lanes, exact in any order.
//
// zebsMax, zebsMin: the SSE2 kernel's running extremes are sixteen lanes (four
// accumulators of four), lane j taking the elements 16k + j in order, and
// their answer depends on where the NaNs stand: op(acc, x) is x whenever
// either is NaN or the two compare equal. The wide kernel keeps those sixteen
// lanes in two 256-bit accumulators. Without NaN, op is associative (the
// last of the largest, or smallest, elements, under DAZ too), so a block with
// no NaN folds in four independent runs that are then joined in their order
// and taken into the lanes at once; a block with a NaN goes through the lanes
// element group by element group, as in the SSE2 kernel.
#include <immintrin.h>

#include "vec/kernels.h"
#include "vec/sse.h"
#include "wide.h"

namespace zeb::ZEB_TIER {

namespace {

struct WideMax {
    static __m256 packed(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }
    static __m256i shorts(__m256i a, __m256i b) { return _mm256_max_epi16(a, b); }
    static __m128i shorts(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
    static int16_t one(int16_t a, int16_t b) { return a > b ? a : b; }
};
struct WideMin {
    static __m256 packed(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }
    static __m256i shorts(__m256i a, __m256i b) { return _mm256_min_epi16(a, b); }
    static __m128i shorts(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
    static int16_t one(int16_t a, int16_t b) { return a < b ? a : b; }
};

template <class Op, class Wide>
inline void threshFloatWide(float* p, int32_t r, uint32_t threshBits) {
    float threshValue;
    memcpy(&threshValue, &threshBits, sizeof threshValue);
    const __m128 t = _mm_set1_ps(threshValue);
    const __m256 t8 = _mm256_set1_ps(threshValue);
    if (alignedTo(p, 4)) {
        // Head to a 32-byte boundary, as the SSE2 kernel does it.
        if (!alignedTo(p, 8) && r >= 1) {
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
    }
    for (; r >= 16; r -= 16, p += 16) {
        _mm256_storeu_ps(p, Wide::packed(_mm256_loadu_ps(p), t8));
        _mm256_storeu_ps(p + 8, Wide::packed(_mm256_loadu_ps(p + 8), t8));
    }
    if (r >= 8) {
        _mm256_storeu_ps(p, Wide::packed(_mm256_loadu_ps(p), t8));
        p += 8, r -= 8;
    }
    _mm256_zeroupper();
    if (r >= 4) {
        threshFourUnaligned<Op>(p, t);
        p += 4, r -= 4;
    }
    if (r >= 2) {
        threshTwo<Op>(p, t);
        p += 2, r -= 2;
    }
    if (r == 1) threshOne<Op>(p, t);
}

template <class Wide>
inline void threshShortWide(int16_t* p, int32_t r, int16_t thresh) {
    const __m256i t16 = _mm256_set1_epi16(thresh);
    for (; r >= 32; r -= 32, p += 32) {
        __m256i* q = reinterpret_cast<__m256i*>(p);
        _mm256_storeu_si256(q, Wide::shorts(_mm256_loadu_si256(q), t16));
        _mm256_storeu_si256(q + 1, Wide::shorts(_mm256_loadu_si256(q + 1), t16));
    }
    if (r >= 16) {
        __m256i* q = reinterpret_cast<__m256i*>(p);
        _mm256_storeu_si256(q, Wide::shorts(_mm256_loadu_si256(q), t16));
        p += 16, r -= 16;
    }
    _mm256_zeroupper();
    if (r >= 8) {
        __m128i* q = reinterpret_cast<__m128i*>(p);
        _mm_storeu_si128(q, Wide::shorts(_mm_loadu_si128(q), _mm256_castsi256_si128(t16)));
        p += 8, r -= 8;
    }
    for (; r > 0; --r, ++p) *p = Wide::one(*p, thresh);
}

// Groups of sixteen floats: lanes 0-7 and 8-15 of the SSE2 kernel's
// accumulators.
constexpr int32_t kGroupsPerRun = 4;
constexpr int32_t kBlockFloats = 16 * kGroupsPerRun * 4;

template <class Op, class Wide>
inline float wideExtremum(const float* p, int32_t r) {
    __m128 a = _mm_load_ss(p);
    a = _mm_shuffle_ps(a, a, 0);

    if (!alignedTo(p, 4)) {
        // One chain of four lanes: nothing to widen.
        for (; r >= 4; r -= 4, p += 4) a = Op::packed(a, _mm_loadu_ps(p));
        a = reduceLanes<Op>(a);
    } else {
        while (!alignedTo(p, 16)) {
            a = Op::single(a, _mm_load_ss(p));
            p += 1;
            if (--r == 0) return _mm_cvtss_f32(a);
        }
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
                // lo = the SSE2 kernel's a and a1, hi = a2 and a3.
                __m256 lo = _mm256_set_m128(a, a), hi = lo;
                for (; r >= kBlockFloats; r -= kBlockFloats, p += kBlockFloats) {
                    // Four runs of kGroupsPerRun groups, each folded from its
                    // first group, in named registers.
                    constexpr int32_t run = 16 * kGroupsPerRun;
                    __m256 lo0 = _mm256_load_ps(p), hi0 = _mm256_load_ps(p + 8);
                    __m256 lo1 = _mm256_load_ps(p + run), hi1 = _mm256_load_ps(p + run + 8);
                    __m256 lo2 = _mm256_load_ps(p + 2 * run), hi2 = _mm256_load_ps(p + 2 * run + 8);
                    __m256 lo3 = _mm256_load_ps(p + 3 * run), hi3 = _mm256_load_ps(p + 3 * run + 8);
                    __m256 unordered = _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(lo0, hi0, _CMP_UNORD_Q),
                                                                 _mm256_cmp_ps(lo1, hi1, _CMP_UNORD_Q)),
                                                    _mm256_or_ps(_mm256_cmp_ps(lo2, hi2, _CMP_UNORD_Q),
                                                                 _mm256_cmp_ps(lo3, hi3, _CMP_UNORD_Q)));
#pragma GCC unroll 4
                    for (int32_t g = 16; g < run; g += 16) {
                        const __m256 x0 = _mm256_load_ps(p + g), y0 = _mm256_load_ps(p + g + 8);
                        const __m256 x1 = _mm256_load_ps(p + run + g), y1 = _mm256_load_ps(p + run + g + 8);
                        const __m256 x2 = _mm256_load_ps(p + 2 * run + g), y2 = _mm256_load_ps(p + 2 * run + g + 8);
                        const __m256 x3 = _mm256_load_ps(p + 3 * run + g), y3 = _mm256_load_ps(p + 3 * run + g + 8);
                        unordered = _mm256_or_ps(unordered,
                                                 _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(x0, y0, _CMP_UNORD_Q),
                                                                           _mm256_cmp_ps(x1, y1, _CMP_UNORD_Q)),
                                                              _mm256_or_ps(_mm256_cmp_ps(x2, y2, _CMP_UNORD_Q),
                                                                           _mm256_cmp_ps(x3, y3, _CMP_UNORD_Q))));
                        lo0 = Wide::packed(lo0, x0), hi0 = Wide::packed(hi0, y0);
                        lo1 = Wide::packed(lo1, x1), hi1 = Wide::packed(hi1, y1);
                        lo2 = Wide::packed(lo2, x2), hi2 = Wide::packed(hi2, y2);
                        lo3 = Wide::packed(lo3, x3), hi3 = Wide::packed(hi3, y3);
                    }
                    if (_mm256_testz_ps(unordered, unordered)) {
                        // The runs joined in their order, then taken into the lanes.
                        lo = Wide::packed(lo, Wide::packed(Wide::packed(Wide::packed(lo0, lo1), lo2), lo3));
                        hi = Wide::packed(hi, Wide::packed(Wide::packed(Wide::packed(hi0, hi1), hi2), hi3));
                    } else {
                        for (int32_t i = 0; i < kBlockFloats; i += 16) {
                            lo = Wide::packed(lo, _mm256_load_ps(p + i));
                            hi = Wide::packed(hi, _mm256_load_ps(p + i + 8));
                        }
                    }
                }
                for (; r >= 16; r -= 16, p += 16) {
                    lo = Wide::packed(lo, _mm256_load_ps(p));
                    hi = Wide::packed(hi, _mm256_load_ps(p + 8));
                }
                // op(a, a2), op(a1, a3), then op of the two.
                const __m256 joined = Wide::packed(lo, hi);
                a = Op::packed(_mm256_castps256_ps128(joined), _mm256_extractf128_ps(joined, 1));
                _mm256_zeroupper();
            }
            for (; r >= 4; r -= 4, p += 4) a = Op::packed(a, _mm_load_ps(p));
            a = reduceLanes<Op>(a);
        }
    }
    for (; r > 0; --r, ++p) a = Op::single(a, _mm_load_ss(p));
    return _mm_cvtss_f32(a);
}

}  // namespace

void threshShortKernel(int16_t* vec, int32_t len, int16_t thresh, bool floor) {
    if (floor)
        threshShortWide<WideMax>(vec, len, thresh);
    else
        threshShortWide<WideMin>(vec, len, thresh);
}

float maxKernel(const float* vec, int32_t len) { return wideExtremum<SseMax, WideMax>(vec, len); }
float minKernel(const float* vec, int32_t len) { return wideExtremum<SseMin, WideMin>(vec, len); }

void threshFloatKernel(float* vec, int32_t len, uint32_t threshBits, bool floor) {
    if (floor)
        threshFloatWide<SseMax, WideMax>(vec, len, threshBits);
    else
        threshFloatWide<SseMin, WideMin>(vec, len, threshBits);
}

}  // namespace zeb::ZEB_TIER
