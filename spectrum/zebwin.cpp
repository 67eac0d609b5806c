// zebcWinHann: the argument checks and the seeds of each tier's recurrence.
#include "context.h"
#include "spectrum/spectrum.h"
#include "spectrum/x87.h"

namespace zeb {

namespace {

// -2pi as the double 0xC01921FB54442D18.
constexpr double kMinusTwoPi = -6.283185307179586;

// Up to this length the SSE tiers use single-precision seeds and the
// four-pair kernel; longer windows keep double seeds on the x87.
constexpr int32_t kShortWindowMax = 640;

bool hannArgsOk(const FloatComplex* buffer, int32_t n) {
    if (buffer == nullptr) {
        ZEB_REPORT(StatusBadArgument, "zebcWinHann", "Null pointer to buffer", "zebwin");
        return false;
    }
    if (n <= 2) {
        ZEB_REPORT(StatusBadArgument, "zebcWinHann", "Bad number of items", "zebwin");
        return false;
    }
    return true;
}

template <typename ShortKernel, typename LongKernel>
void hannSse(FloatComplex* buffer, int32_t n, ShortKernel shortKernel, LongKernel longKernel) {
    if (!hannArgsOk(buffer, n)) return;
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
        shortKernel(buffer, n, static_cast<float>(h), static_cast<float>(m));
    } else {
        // 0.5c and 2c of the double c, by its exponent: x87 products would
        // round to the caller's precision (24 bits at single precision)
        // before the doubles are kept. c is close to 1 here.
        const uint64_t cBits = __builtin_bit_cast(uint64_t, static_cast<double>(c));
        const uint64_t exponentOne = uint64_t{1} << 52;
        longKernel(buffer, n, __builtin_bit_cast(double, cBits - exponentOne),
                   __builtin_bit_cast(double, cBits + exponentOne));
    }
}

}  // namespace

long double hannStepCosine(int32_t n) {
    const long double step = static_cast<long double>(kMinusTwoPi) / static_cast<long double>(n - 1);
    return x87Cos(step);
}

namespace tier0 {
void ZEB_CALL zebcWinHann(FloatComplex* buffer, int32_t n) {
    if (!hannArgsOk(buffer, n)) return;
    hannKernel(buffer, n, hannStepCosine(n));
}
}  // namespace tier0

namespace tier4 {
void ZEB_CALL zebcWinHann(FloatComplex* buffer, int32_t n) {
    hannSse(buffer, n, hannShortKernel, hannLongKernel);
}
}  // namespace tier4

namespace tier5 {
void ZEB_CALL zebcWinHann(FloatComplex* buffer, int32_t n) {
    hannSse(buffer, n, hannShortKernel, hannLongKernel);
}
}  // namespace tier5

}  // namespace zeb
