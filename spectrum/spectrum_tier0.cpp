// Generic kernels of the spectrum helpers: x87 only.
#include "spectrum/spectrum.h"
#include "spectrum/x87.h"

namespace zeb::tier0 {

namespace {

inline float squaredMagnitude(const FloatComplex& z) {
    const long double re = z.re;
    const long double im = z.im;
    return static_cast<float>(re * re + im * im);
}

}  // namespace

void ZEB_CALL zebcbPowerSpectr(const FloatComplex* src, float* spectr, int32_t length) {
    if (!powerSpectrArgsOk(src, spectr, length)) return;
    int32_t k = 0;
    if (length > 8) {
        for (; length - k >= 8; k += 8) {
            const float s0 = squaredMagnitude(src[k]);
            const float s1 = squaredMagnitude(src[k + 1]);
            const float s2 = squaredMagnitude(src[k + 2]);
            const float s3 = squaredMagnitude(src[k + 3]);
            const float s4 = squaredMagnitude(src[k + 4]);
            const float s5 = squaredMagnitude(src[k + 5]);
            const float s6 = squaredMagnitude(src[k + 6]);
            const float s7 = squaredMagnitude(src[k + 7]);
            spectr[k] = s0;
            spectr[k + 1] = s1;
            spectr[k + 2] = s2;
            spectr[k + 3] = s3;
            spectr[k + 4] = s4;
            spectr[k + 5] = s5;
            spectr[k + 6] = s6;
            spectr[k + 7] = s7;
        }
    }
    for (; length - k >= 2; k += 2) {
        const float s0 = squaredMagnitude(src[k]);
        const float s1 = squaredMagnitude(src[k + 1]);
        spectr[k] = s0;
        spectr[k + 1] = s1;
    }
    if (k < length) spectr[k] = squaredMagnitude(src[k]);
}

void ZEB_CALL zebsbSqrt2(const float* src, float* dst, int32_t len) {
    if (!sqrt2ArgsOk(src, dst, len)) return;
    for (int32_t k = 0; k < len; ++k) dst[k] = static_cast<float>(x87Sqrt(src[k]));
}

void hannKernel(FloatComplex* buffer, int32_t n, long double c) {
    // c and 2c are kept as doubles; the recurrence d_k = cos(2pi k/(n-1))
    // itself runs at x87 precision.
    const double cd = static_cast<double>(c);
    const double twoC = static_cast<double>(2.0L * cd);
    long double d = 1.0L;
    long double previous = cd;
    const int32_t steps = n / 2 + n % 2;  // (n + 1) / 2 without overflow at INT32_MAX
    FloatComplex* front = buffer;
    FloatComplex* mirror = buffer + (n - 1);
    for (int32_t k = 0; k < steps; ++k) {
        const long double w = (1.0L - d) * 0.5L;
        // For odd n the last step meets the middle sample from both sides:
        // it is scaled twice by a weight of 1 up to the recurrence's rounding.
        front->re = static_cast<float>(front->re * w);
        front->im = static_cast<float>(front->im * w);
        mirror->re = static_cast<float>(mirror->re * w);
        mirror->im = static_cast<float>(mirror->im * w);
        const long double next = twoC * d - previous;
        previous = d;
        d = next;
        ++front;
        --mirror;
    }
}

}  // namespace zeb::tier0
