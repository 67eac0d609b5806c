// Internal interface of the spectrum helpers: the two block stages of the
// magnitude (reachable by the tests), the argument checks they share and the
// window kernels of each tier.
#pragma once

#include "zeb.h"

namespace zeb {

// Block size of the magnitude: longer vectors go through a 128-float scratch
// block on the stack, shorter ones (and the tail) through the direct loop.
constexpr int32_t kMagBlock = 128;

// Argument checks of the stages; each reports the first failure and says
// whether the call may go on.
bool powerSpectrArgsOk(const FloatComplex* src, const float* spectr, int32_t length);
bool sqrt2ArgsOk(const float* src, const float* dst, int32_t len);

// The angle step of the window, cos(-2pi/(n-1)), from the x87 quotient.
long double hannStepCosine(int32_t n);

namespace tier0 {
// spectr[k] = re^2 + im^2, rounded to single precision.
ZEB_INTERNAL void ZEB_CALL zebcbPowerSpectr(const FloatComplex* src, float* spectr, int32_t length);
// dst[k] = sqrt(src[k]).
ZEB_INTERNAL void ZEB_CALL zebsbSqrt2(const float* src, float* dst, int32_t len);
// The whole window from c = cos(2pi/(n-1)) at x87 precision, n >= 3.
void hannKernel(FloatComplex* buffer, int32_t n, long double c);
}  // namespace tier0

namespace tier4 {
ZEB_INTERNAL void ZEB_CALL zebcbPowerSpectr(const FloatComplex* src, float* spectr, int32_t length);
ZEB_INTERNAL void ZEB_CALL zebsbSqrt2(const float* src, float* dst, int32_t len);
// Recurrence on y_k = 0.5*cos(2pi*k/(n-1)) from y_-1 = h, multiplier m; n >= 4.
void hannShortKernel(FloatComplex* buffer, int32_t n, float h, float m);
void hannLongKernel(FloatComplex* buffer, int32_t n, double h, double m);
}  // namespace tier4

namespace tier5 {
ZEB_INTERNAL void ZEB_CALL zebcbPowerSpectr(const FloatComplex* src, float* spectr, int32_t length);
ZEB_INTERNAL void ZEB_CALL zebsbSqrt2(const float* src, float* dst, int32_t len);
void hannShortKernel(FloatComplex* buffer, int32_t n, float h, float m);
void hannLongKernel(FloatComplex* buffer, int32_t n, double h, double m);
}  // namespace tier5

}  // namespace zeb
