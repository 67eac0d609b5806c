// Tier-4 spectrum kernels: the code shared with tier 5, built with this tier's flags.
#include "spectrum/spectrum_sse.h"

namespace zeb::tier4 {

void ZEB_CALL zebcbPowerSpectr(const FloatComplex* src, float* spectr, int32_t length) {
    if (!powerSpectrArgsOk(src, spectr, length)) return;
    sse::powerSpectr(src, spectr, length);
}

void ZEB_CALL zebsbSqrt2(const float* src, float* dst, int32_t len) {
    if (!sqrt2ArgsOk(src, dst, len)) return;
    sse::sqrt2(src, dst, len);
}

void hannShortKernel(FloatComplex* buffer, int32_t n, float h, float m) {
    sse::hannShort(buffer, n, h, m);
}

void hannLongKernel(FloatComplex* buffer, int32_t n, double h, double m) {
    sse::hannLong(buffer, n, h, m);
}

}  // namespace zeb::tier4
