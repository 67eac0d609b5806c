// The wide path of tier 5. Tier 5's SIMD kernels exist twice: the SSE2 forms
// (namespace zeb::tier5::sse2) and, where the subsystem has one, an AVX2 form
// (zeb::tier5::avx2, in objects of their own built with the wide flags). Both
// compute every element by the same operations in the same order, so they
// return the same bits; only the width differs. Which set runs is chosen when
// tier 5 is bound: the AVX2 forms when CPUID and XGETBV showed at load that
// the processor and the system hold the AVX state, the SSE2 forms otherwise.
// Tier 5's own kernel names (zeb::tier5::log10Kernel, ...) call through the
// chosen set, so the entry functions are the same for every tier.
#pragma once

#include <stdint.h>

#include "context.h"
#include "zeb.h"

// ZEB_WIDE_KERNEL(name, result, params, args, wideForm): every tier-5 kernel
// that the choice covers, with the namespace of its form on the wide path.
#define ZEB_WIDE_KERNEL_LIST(ZEB_WIDE_KERNEL)                                                     \
    ZEB_WIDE_KERNEL(log10Kernel, void, (float* vec, int32_t n), (vec, n), avx2)                   \
    ZEB_WIDE_KERNEL(expKernel, void, (float* vec, int32_t n), (vec, n), avx2)                     \
    ZEB_WIDE_KERNEL(zebsbSetKernel, void, (uint32_t valBits, float* dst, int32_t n), (valBits, dst, n), avx2) \
    ZEB_WIDE_KERNEL(zebcbSetKernel, void, (uint32_t reBits, uint32_t imBits, FloatComplex* dst, int32_t n), \
                    (reBits, imBits, dst, n), sse2)                                               \
    ZEB_WIDE_KERNEL(zebcbZeroKernel, void, (FloatComplex* dst, int32_t n), (dst, n), avx2)        \
    ZEB_WIDE_KERNEL(zebsbCopyKernel, void, (const float* src, float* dst, int32_t n), (src, dst, n), avx2) \
    ZEB_WIDE_KERNEL(zebcbCopyKernel, void, (const FloatComplex* src, FloatComplex* dst, int32_t n), \
                    (src, dst, n), avx2)                                                          \
    ZEB_WIDE_KERNEL(zebsbAdd1Kernel, void, (float val, float* dst, int32_t n), (val, dst, n), avx2) \
    ZEB_WIDE_KERNEL(zebsbSub1Kernel, void, (float val, float* dst, int32_t n), (val, dst, n), avx2) \
    ZEB_WIDE_KERNEL(zebsbMpy1Kernel, void, (float val, float* dst, int32_t n), (val, dst, n), avx2) \
    ZEB_WIDE_KERNEL(zebsbSub2Kernel, void, (const float* val, float* dst, int32_t n), (val, dst, n), avx2) \
    ZEB_WIDE_KERNEL(zebsbMpy2Kernel, void, (const float* src, float* dst, int32_t n), (src, dst, n), avx2) \
    ZEB_WIDE_KERNEL(zebcbMpy2Kernel, void, (const FloatComplex* src, FloatComplex* dst, int32_t n), \
                    (src, dst, n), avx2)                                                          \
    ZEB_WIDE_KERNEL(fftSubForward, void, (FloatComplex* samps, intptr_t n, const float* table, float* work), \
                    (samps, n, table, work), avx2)                                                \
    ZEB_WIDE_KERNEL(fftSubInverse, void, (FloatComplex* samps, intptr_t n, const float* table, float* work), \
                    (samps, n, table, work), avx2)                                                \
    ZEB_WIDE_KERNEL(fftDriver, void,                                                              \
                    (FloatComplex* samps, intptr_t n, bool forward, const FloatComplex* table,    \
                     const FloatComplex* subTable, ThreadContext* context),                       \
                    (samps, n, forward, table, subTable, context), avx2)                          \
    ZEB_WIDE_KERNEL(fftBitRevPermute, void, (FloatComplex* samps, intptr_t n, const int32_t* bitRev), \
                    (samps, n, bitRev), sse2)                                                     \
    ZEB_WIDE_KERNEL(threshFloatKernel, void, (float* vec, int32_t len, uint32_t threshBits, bool floor), \
                    (vec, len, threshBits, floor), avx2)                                          \
    ZEB_WIDE_KERNEL(threshShortKernel, void, (int16_t* vec, int32_t len, int16_t thresh, bool floor), \
                    (vec, len, thresh, floor), sse2)                                              \
    ZEB_WIDE_KERNEL(maxKernel, float, (const float* vec, int32_t len), (vec, len), sse2)          \
    ZEB_WIDE_KERNEL(minKernel, float, (const float* vec, int32_t len), (vec, len), sse2)

namespace zeb {

#define ZEB_DECLARE_WIDE_FORMS(name, result, params, args, wideForm) \
    namespace tier5::sse2 {                                          \
    result name params;                                              \
    }                                                                \
    namespace tier5::wideForm {                                      \
    result name params;                                              \
    }
ZEB_WIDE_KERNEL_LIST(ZEB_DECLARE_WIDE_FORMS)
#undef ZEB_DECLARE_WIDE_FORMS

namespace tier5 {
// One pointer per kernel of the list.
struct KernelSet {
#define ZEB_WIDE_POINTER(name, result, params, args, wideForm) result(*name) params;
    ZEB_WIDE_KERNEL_LIST(ZEB_WIDE_POINTER)
#undef ZEB_WIDE_POINTER
};
}  // namespace tier5

// Read once at load, before the tier is bound: CPUID leaf 1 reports OSXSAVE
// and AVX, leaf 7 AVX2, and XGETBV shows that the system saves the XMM and
// YMM state (XCR0 bits 1 and 2).
void readWideSupport();
// What readWideSupport found.
ZEB_INTERNAL bool wideSupported();
// Binds tier 5's kernel set: the wide one when `wide` and supported. Returns
// whether the wide set is bound.
ZEB_INTERNAL bool bindTier5Kernels(bool wide);
// Whether tier 5's kernels are the wide set.
ZEB_INTERNAL bool widePathBound();

}  // namespace zeb
