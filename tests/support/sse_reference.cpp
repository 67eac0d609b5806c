// Built for SSE whatever the target's base flags: the callers run these only
// on processors that have it.
#if defined(__clang__)
#  pragma clang attribute push(__attribute__((target("sse"))), apply_to = function)
#else
#  pragma GCC target("sse")
#endif

#include "sse_reference.h"

#include <string.h>
#include <xmmintrin.h>

namespace zebtest::sse {

namespace {

// The bits go to memory and into the register with movss: never an x87 load.
inline __m128 lanes(uint32_t b) {
    alignas(16) float in[4];
    memcpy(in, &b, sizeof b);
    const __m128 x = _mm_load_ss(in);
    return _mm_shuffle_ps(x, x, 0);
}
inline uint32_t lane0(__m128 v) {
    alignas(16) uint32_t out[4];
    _mm_store_ps(reinterpret_cast<float*>(out), v);
    return out[0];
}

}  // namespace

uint32_t add(uint32_t a, uint32_t b) { return lane0(_mm_add_ps(lanes(a), lanes(b))); }
uint32_t sub(uint32_t a, uint32_t b) { return lane0(_mm_sub_ps(lanes(a), lanes(b))); }
uint32_t mul(uint32_t a, uint32_t b) { return lane0(_mm_mul_ps(lanes(a), lanes(b))); }
uint32_t reciprocalEstimate(uint32_t a) { return lane0(_mm_rcp_ps(lanes(a))); }
uint32_t reciprocalSqrtEstimate(uint32_t a) { return lane0(_mm_rsqrt_ps(lanes(a))); }
uint32_t sqrt(uint32_t a) { return lane0(_mm_sqrt_ps(lanes(a))); }
uint32_t fromInt(int32_t k) { return lane0(_mm_cvtsi32_ss(_mm_setzero_ps(), k)); }

}  // namespace zebtest::sse

#if defined(__clang__)
#  pragma clang attribute pop
#endif
