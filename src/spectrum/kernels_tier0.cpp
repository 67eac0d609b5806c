// Generic kernels of the spectrum helpers: x87 only.
#include "spectrum/kernels.h"
#include "spectrum/x87.h"

namespace zeb::tier0 {

void ZEB_CALL zebcbPowerSpectr(const FloatComplex* src, float* spectr, int32_t length) {
    if (!powerSpectrArgsOk(src, spectr, length)) return;
    int32_t k = 0;
    if (length > 8) {
        x87SquaredMagnitudesByEight(src, spectr, length / 8);
        k = length & ~7;
    }
    for (; length - k >= 2; k += 2) {
        spectr[k] = squaredMagnitude(src[k]);
        spectr[k + 1] = squaredMagnitude(src[k + 1]);
    }
    if (k < length) spectr[k] = squaredMagnitude(src[k]);
}

void ZEB_CALL zebsbSqrt2(const float* src, float* dst, int32_t len) {
    if (!sqrt2ArgsOk(src, dst, len)) return;
    for (int32_t k = 0; k < len; ++k) dst[k] = static_cast<float>(x87Sqrt(src[k]));
}

// One pair per step, w = (1 - d_k) * 0.5. The recurrence is the longest
// dependency chain and bounds the speed, so each step issues it first, for
// d_{k+1}, before weighting pair k: the chain's operations are then older
// than the weighting's and win the x87 units.
namespace {
void hannFromCosine(FloatComplex* buffer, int32_t n, long double c) {
    // c and 2c are kept as doubles; the recurrence d_k = cos(2pi k/(n-1))
    // itself runs at x87 precision.
    static const float one = 1.0f;
    static const float half = 0.5f;
    const double cd = static_cast<double>(c);
    // 2c by its exponent: an x87 doubling would round to the caller's
    // precision (24 bits at single precision) before the double is kept. c
    // is a normal double for every n >= 3, so the doubling is exact.
    const double twoC = __builtin_bit_cast(double, __builtin_bit_cast(uint64_t, cd) + (uint64_t{1} << 52));
    FloatComplex* front = buffer;
    FloatComplex* mirror = buffer + (n - 1);
    FloatComplex* const end = buffer + n / 2;
    // For odd n the last step meets the middle sample from both sides: it is
    // scaled twice by a weight of 1 up to the recurrence's rounding.
    const intptr_t odd = n & 1;
    __asm__ volatile(
        "fldl %[m]\n\t"
        "fldl %[c]\n\t"
        "fld1\n\t"                      // d_0, d_-1, m
        ".p2align 6\n"
        "1:\n\t"
        ZEB_X87_HANN_RECURRENCE  // d_k, d_k+1 = m*d_k - d_k-1, m; a copy of d_k
        "fsubrs %[one]\n\t"
        "fmuls %[half]\n\t"            // w = (1 - d_k) * 0.5, d_k+1, d_k, m
        ZEB_X87_HANN_WEIGHT_PAIR
        "test %[odd], %[odd]\n\t"
        "jz 2f\n\t"
        "fld %%st(0)\n\t"
        "fsubrs %[one]\n\t"
        "fmuls %[half]\n\t"            // the middle sample's weight
        "flds (%[front])\n\t"
        "fmul %%st(1), %%st\n\t"
        "fstps (%[front])\n\t"
        "flds 4(%[front])\n\t"
        "fmul %%st(1), %%st\n\t"
        "fstps 4(%[front])\n\t"
        "flds (%[front])\n\t"
        "fmul %%st(1), %%st\n\t"
        "fstps (%[front])\n\t"
        "fmuls 4(%[front])\n\t"
        "fstps 4(%[front])\n"
        "2:\n\t"
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"
        "fstp %%st(0)"
        : [front] "+r"(front), [mirror] "+r"(mirror)
        : [end] "r"(end), [odd] "r"(odd), [one] "m"(one), [half] "m"(half), [c] "m"(cd),
          [m] "m"(twoC)
        : "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}

}  // namespace

void hannKernel(FloatComplex* buffer, int32_t n) { hannFromCosine(buffer, n, hannStepCosine(n)); }

}  // namespace zeb::tier0
