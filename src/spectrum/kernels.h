// Internal interface of the spectrum helpers: the argument checks of the
// magnitude's two block stages, the window's angle step, and the kernels
// that every tier provides (the stages are reachable by the tests).
#pragma once

#include "tiers.h"
#include "zeb.h"

namespace zeb {

// Block size of the magnitude: longer vectors go through a 128-float scratch
// block on the stack, shorter ones (and the tail) through the direct loop.
constexpr int32_t kMagBlock = 128;
constexpr int kMagScratchAlignment = 32;

// Argument checks of the stages; each reports the first failure and says
// whether the call may go on.
bool powerSpectrArgsOk(const FloatComplex* src, const float* spectr, int32_t length);
bool sqrt2ArgsOk(const float* src, const float* dst, int32_t len);

// The angle step of the window, cos(-2pi/(n-1)), from the x87 quotient.
long double hannStepCosine(int32_t n);

// zebcbPowerSpectr: spectr[k] = re^2 + im^2, rounded to single precision.
// zebsbSqrt2: dst[k] = sqrt(src[k]).
// hannKernel: the whole window of a checked call, n >= 3.
#define ZEB_DECLARE_SPECTRUM_KERNELS(t)                                                   \
    namespace tier##t {                                                                  \
    ZEB_INTERNAL void ZEB_CALL zebcbPowerSpectr(const FloatComplex* src, float* spectr,  \
                                                int32_t length);                         \
    ZEB_INTERNAL void ZEB_CALL zebsbSqrt2(const float* src, float* dst, int32_t len);    \
    void hannKernel(FloatComplex* buffer, int32_t n);                                    \
    }
ZEB_TIER_LIST(ZEB_DECLARE_SPECTRUM_KERNELS)
#undef ZEB_DECLARE_SPECTRUM_KERNELS

}  // namespace zeb
