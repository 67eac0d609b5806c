// The SSE tiers' spectrum kernels, compiled once per SSE tier with its flags.
#include "spectrum/sse.h"

namespace zeb::ZEB_TIER {

namespace {
// Up to this length the SSE tiers use single-precision seeds and the
// four-pair kernel; longer windows keep double seeds on the x87.
constexpr int32_t kShortWindowMax = 640;
}  // namespace

void ZEB_CALL zebcbPowerSpectr(const FloatComplex* src, float* spectr, int32_t length) {
    if (!powerSpectrArgsOk(src, spectr, length)) return;
    powerSpectr(src, spectr, length);
}

void ZEB_CALL zebsbSqrt2(const float* src, float* dst, int32_t len) {
    if (!sqrt2ArgsOk(src, dst, len)) return;
    sqrt2(src, dst, len);
}

void hannKernel(FloatComplex* buffer, int32_t n) {
    if (n == 3) {
        // Weights 0, 1, 0: the ends become +0 whatever they held.
        buffer[0] = FloatComplex{0.0f, 0.0f};
        buffer[2] = FloatComplex{0.0f, 0.0f};
        return;
    }
    const long double c = hannStepCosine(n);
    if (n <= kShortWindowMax) {
        // Below single precision the x87 products round only where the
        // stores to single would.
        const long double h = 0.5L * c;
        const long double m = 2.0L * c;
        hannShort(buffer, n, static_cast<float>(h), static_cast<float>(m));
    } else {
        // 0.5c and 2c of the double c, by its exponent: x87 products would
        // round to the caller's precision (24 bits at single precision)
        // before the doubles are kept. c is close to 1 here.
        const uint64_t cBits = __builtin_bit_cast(uint64_t, static_cast<double>(c));
        const uint64_t exponentOne = uint64_t{1} << 52;
        hannLong(buffer, n, __builtin_bit_cast(double, cBits - exponentOne),
                 __builtin_bit_cast(double, cBits + exponentOne));
    }
}

}  // namespace zeb::ZEB_TIER
