// Tier-4 FFT kernels: SSE without SSE2. Unaligned pairs come in through the
// two halves of a register; the last pass moves 32-bit words; the
// combination stages prefetch non-temporally.
#include <xmmintrin.h>

#include "fft/simd_fft.h"
#include "fft/sse_kernel.h"

namespace zeb::tier4 {

namespace {

// Operands of the next step 16 and 32 bytes ahead, and the next factors.
struct CombinePrefetch {
    void operator()(const FloatComplex* top, const FloatComplex* bottom,
                    const FloatComplex* factor) const {
        // A FloatComplex is two floats, 8 bytes, so a step of two butterflies uses 16 bytes of
        // each operand: +16 is the next step and +32 the one after. A prefetch past the end of the
        // array does not fault, so the last steps need no bounds check.
        _mm_prefetch(reinterpret_cast<const char*>(top) + 16, _MM_HINT_NTA);
        _mm_prefetch(reinterpret_cast<const char*>(top) + 32, _MM_HINT_NTA);
        _mm_prefetch(reinterpret_cast<const char*>(bottom) + 16, _MM_HINT_NTA);
        _mm_prefetch(reinterpret_cast<const char*>(bottom) + 32, _MM_HINT_NTA);
        _mm_prefetch(reinterpret_cast<const char*>(factor) + 16, _MM_HINT_NTA);
    }
};

// Stateless policy passed as a template argument to the shared sse:: templates, so its helpers are
// bound at compile time.
struct Tier4 {
    static constexpr intptr_t kMaxKernel = kFftMaxKernel;
    static constexpr intptr_t kBlockLength = kFftBlockLength;
    using Prefetch = CombinePrefetch;

    static __m128 loadPair(const FloatComplex* a, const FloatComplex* b) {
        // The two halves are loaded separately, so neither address needs 16-byte alignment. The
        // result is a.re, a.im, b.re, b.im.
        __m128 v = _mm_setzero_ps();
        v = _mm_loadl_pi(v, reinterpret_cast<const __m64*>(a));
        return _mm_loadh_pi(v, reinterpret_cast<const __m64*>(b));
    }

    static void storeGroupTo(const float* group, FloatComplex* out) {
        // All eight floats are read before the first store because out may be group itself: there,
        // writing out[0].im overwrites group[1], which is r1.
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

    // movlps moves the 64 bits unchanged, whatever floats they hold.
    static void swapElements64(FloatComplex* a, FloatComplex* b) {
        // Both elements are loaded before either is stored, otherwise the second store would write
        // back the first one's value.
        const __m128 z = _mm_setzero_ps();
        const __m128 va = _mm_loadl_pi(z, reinterpret_cast<const __m64*>(a));
        const __m128 vb = _mm_loadl_pi(z, reinterpret_cast<const __m64*>(b));
        _mm_storel_pi(reinterpret_cast<__m64*>(a), vb);
        _mm_storel_pi(reinterpret_cast<__m64*>(b), va);
    }

    static void prefetchFactors(const float* next, intptr_t stageLength) {
        // By the layout in simd_fft.h, the 1024-point stage has 256 values of j, or 64 groups of
        // 96 bytes: 6144 bytes of factors.
        if (stageLength == 1024) _mm_prefetch(reinterpret_cast<const char*>(next), _MM_HINT_NTA);
    }
};

}  // namespace

void fftSubForward(FloatComplex* samps, intptr_t n, const float* table, float* work) {
    sse::subTransform<Tier4, false>(samps, n, table, work);
}

void fftSubInverse(FloatComplex* samps, intptr_t n, const float* table, float* work) {
    sse::subTransform<Tier4, true>(samps, n, table, work);
}

// The direction arrives at run time in sign, unlike the two functions above, which fix it as a
// template argument.
void fftDriver(FloatComplex* samps, intptr_t n, int32_t sign, const FloatComplex* table,
               const FloatComplex* subTable, ThreadContext* context) {
    sse::runDriver<Tier4>(samps, n, sign, table, subTable, context);
}

// Bit reversal is its own inverse, so a second call with the same table restores the order.
void fftBitRevPermute(FloatComplex* samps, intptr_t n, const int32_t* bitRev) {
    sse::bitRevPermute<Tier4>(samps, n, bitRev);
}

}  // namespace zeb::tier4
