// Tier 0: one element per step from the last element down. Fill and copy
// move 32-bit words through the integer unit; arithmetic runs on the x87 at
// the caller's precision and is rounded to float at the store.
#include <stddef.h>

#include "arith/kernels.h"

namespace zeb::tier0 {

namespace {
// Volatile pins every move to one 32-bit access in the written order, so the
// compiler can neither merge the moves nor turn a loop into a block copy
// (which would also change the direction for overlapping vectors).
typedef uint32_t __attribute__((may_alias)) Word;
typedef volatile Word* WordPtr;
typedef const volatile Word* ConstWordPtr;
}  // namespace

void zebsbSetKernel(uint32_t valBits, float* dst, int32_t n) {
    WordPtr d = reinterpret_cast<WordPtr>(dst);
    for (size_t i = static_cast<size_t>(n); i-- > 0;) d[i] = valBits;
}

void zebcbSetKernel(uint32_t reBits, uint32_t imBits, FloatComplex* dst, int32_t n) {
    WordPtr d = reinterpret_cast<WordPtr>(dst);
    for (size_t i = static_cast<size_t>(n); i-- > 0;) {
        d[2 * i] = reBits;
        d[2 * i + 1] = imBits;
    }
}

void zebcbZeroKernel(FloatComplex* dst, int32_t n) { zebcbSetKernel(0, 0, dst, n); }

void zebsbCopyKernel(const float* src, float* dst, int32_t n) {
    ConstWordPtr s = reinterpret_cast<ConstWordPtr>(src);
    WordPtr d = reinterpret_cast<WordPtr>(dst);
    for (size_t i = static_cast<size_t>(n); i-- > 0;) d[i] = s[i];
}

void zebcbCopyKernel(const FloatComplex* src, FloatComplex* dst, int32_t n) {
    ConstWordPtr s = reinterpret_cast<ConstWordPtr>(src);
    WordPtr d = reinterpret_cast<WordPtr>(dst);
    for (size_t i = static_cast<size_t>(n); i-- > 0;) {
        d[2 * i] = s[2 * i];
        d[2 * i + 1] = s[2 * i + 1];
    }
}

void zebsbAdd1Kernel(float val, float* dst, int32_t n) {
    const long double v = val;
    for (size_t i = static_cast<size_t>(n); i-- > 0;) dst[i] = static_cast<float>(dst[i] + v);
}

void zebsbSub1Kernel(float val, float* dst, int32_t n) {
    const long double v = val;
    for (size_t i = static_cast<size_t>(n); i-- > 0;) dst[i] = static_cast<float>(dst[i] - v);
}

void zebsbMpy1Kernel(float val, float* dst, int32_t n) {
    const long double v = val;
    for (size_t i = static_cast<size_t>(n); i-- > 0;) dst[i] = static_cast<float>(dst[i] * v);
}

void zebsbSub2Kernel(const float* val, float* dst, int32_t n) {
    for (size_t i = static_cast<size_t>(n); i-- > 0;)
        dst[i] = static_cast<float>(static_cast<long double>(dst[i]) - val[i]);
}

void zebsbMpy2Kernel(const float* src, float* dst, int32_t n) {
    for (size_t i = static_cast<size_t>(n); i-- > 0;)
        dst[i] = static_cast<float>(static_cast<long double>(dst[i]) * src[i]);
}

// The four products stay in x87 registers; each part is rounded once, at
// its store. src may be dst: all four inputs are loaded before either store.
void zebcbMpy2Kernel(const FloatComplex* src, FloatComplex* dst, int32_t n) {
    for (size_t i = static_cast<size_t>(n); i-- > 0;) {
        const long double ar = dst[i].re, ai = dst[i].im;
        const long double br = src[i].re, bi = src[i].im;
        const long double re = ar * br - ai * bi;
        const long double im = ar * bi + ai * br;
        dst[i].re = static_cast<float>(re);
        dst[i].im = static_cast<float>(im);
    }
}

// One implementation for every tier.
FloatComplex ZEB_CALL zebcAdd(FloatComplex a, FloatComplex b) {
    FloatComplex sum;
    sum.re = static_cast<float>(static_cast<long double>(a.re) + b.re);
    sum.im = static_cast<float>(static_cast<long double>(a.im) + b.im);
    return sum;
}

}  // namespace zeb::tier0
