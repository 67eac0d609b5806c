// Tier-4 FFT kernels: SSE without SSE2. Unaligned pairs come in through the
// two halves of a register; the last pass moves 32-bit words; the
// combination stages prefetch non-temporally.
#include <xmmintrin.h>

#include "fft/kernels.h"
#include "sse_pairs.h"
#include "fft/sse.h"

namespace zeb::tier4 {

namespace {

// Operands of the next step 16 and 32 bytes ahead, and the next factors.
struct CombinePrefetch {
    void operator()(const FloatComplex* top, const FloatComplex* bottom,
                    const FloatComplex* factor) const {
        _mm_prefetch(reinterpret_cast<const char*>(top) + 16, _MM_HINT_NTA);
        _mm_prefetch(reinterpret_cast<const char*>(top) + 32, _MM_HINT_NTA);
        _mm_prefetch(reinterpret_cast<const char*>(bottom) + 16, _MM_HINT_NTA);
        _mm_prefetch(reinterpret_cast<const char*>(bottom) + 32, _MM_HINT_NTA);
        _mm_prefetch(reinterpret_cast<const char*>(factor) + 16, _MM_HINT_NTA);
    }
};

struct Tier4 {
    static constexpr intptr_t kMaxKernel = kFftMaxKernel;
    static constexpr intptr_t kBlockLength = kFftBlockLength;
    using Prefetch = CombinePrefetch;

    static __m128 loadPair(const FloatComplex* a, const FloatComplex* b) { return loadPairs(a, b); }

    static void storeGroupTo(const float* group, FloatComplex* out) {
        const float r0 = group[0], r1 = group[1], r2 = group[2], r3 = group[3];
        const float i0 = group[4], i1 = group[5], i2 = group[6], i3 = group[7];
        out[0].re = r0;
        out[0].im = i0;
        out[1].re = r1;
        out[1].im = i1;
        out[2].re = r2;
        out[2].im = i2;
        out[3].re = r3;
        out[3].im = i3;
    }

    static void storeGroupInPlace(float* group) {
        storeGroupTo(group, reinterpret_cast<FloatComplex*>(group));
    }

    // The 2x2 exchange of the permutation: 16-byte moves and movlhps/movhlps,
    // which move bits without reading them as numbers.
    static void swapBlocks2x2(FloatComplex* s0, FloatComplex* s1, FloatComplex* d0,
                              FloatComplex* d1) {
        const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(s0));
        const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(s1));
        const __m128 c = _mm_loadu_ps(reinterpret_cast<const float*>(d0));
        const __m128 d = _mm_loadu_ps(reinterpret_cast<const float*>(d1));
        _mm_storeu_ps(reinterpret_cast<float*>(s0), _mm_movelh_ps(c, d));
        _mm_storeu_ps(reinterpret_cast<float*>(s1), _mm_movehl_ps(d, c));
        _mm_storeu_ps(reinterpret_cast<float*>(d0), _mm_movelh_ps(a, b));
        _mm_storeu_ps(reinterpret_cast<float*>(d1), _mm_movehl_ps(b, a));
    }

    static void prefetchFactors(const float* next, intptr_t stageLength) {
        if (stageLength == 1024) _mm_prefetch(reinterpret_cast<const char*>(next), _MM_HINT_NTA);
    }
};

}  // namespace

using Traits = Tier4;
constexpr const fft::TierTables* kTables = &fft::kTier4Tables;
#include "fft/sse_tier.inc"

}  // namespace zeb::tier4
