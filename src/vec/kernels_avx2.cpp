// Tier 5's wide kernel of zebsbThresh1 (AVX2 objects): the SSE2 kernel's
// operation, x = op(x, thresh) with x first (MAXPS/MINPS return the second
// operand for NaN and equal operands), on eight lanes. Each element's result
// is the same whichever lane or width computes it. The 16-bit threshold, the
// maximum and the minimum keep their SSE2 kernels.
#include <immintrin.h>

#include "vec/kernels.h"
#include "vec/sse.h"
#include "wide.h"

namespace zeb::ZEB_TIER {

namespace {

struct WideMax {
    static __m256 packed(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }
};
struct WideMin {
    static __m256 packed(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }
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

}  // namespace

void threshFloatKernel(float* vec, int32_t len, uint32_t threshBits, bool floor) {
    if (floor)
        threshFloatWide<SseMax, WideMax>(vec, len, threshBits);
    else
        threshFloatWide<SseMin, WideMin>(vec, len, threshBits);
}

}  // namespace zeb::ZEB_TIER
