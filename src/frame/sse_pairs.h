// Two 8-byte pairs of floats into one vector and back through movlps/movhps:
// SSE1 only (the SSE2 64-bit integer moves are not in tier 4) and no
// alignment beyond the floats' own. For the SSE kernels only.
#pragma once

#include <xmmintrin.h>

namespace zeb {
namespace {

// Lanes 0-1 from `low`, lanes 2-3 from `high`.
inline __m128 loadPairs(const void* low, const void* high) {
    const __m128 v = _mm_loadl_pi(_mm_setzero_ps(), static_cast<const __m64*>(low));
    return _mm_loadh_pi(v, static_cast<const __m64*>(high));
}

inline void storePairs(void* low, void* high, __m128 v) {
    _mm_storel_pi(static_cast<__m64*>(low), v);
    _mm_storeh_pi(static_cast<__m64*>(high), v);
}

}  // namespace
}  // namespace zeb
