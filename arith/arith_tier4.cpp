// Tier 4 kernels: the shared SSE method, compiled with this tier's flags.
#include "arith/arith_kernels.h"
#include "arith/arith_sse.h"

namespace zeb::tier4 {

using namespace arith_sse;

void zebsbSetKernel(uint32_t valBits, float* dst, int32_t n) {
    fillFloats(dst, static_cast<size_t>(n), valBits);
}

void zebcbSetKernel(uint32_t reBits, uint32_t imBits, FloatComplex* dst, int32_t n) {
    setComplex(reBits, imBits, dst, static_cast<size_t>(n));
}

void zebcbZeroKernel(FloatComplex* dst, int32_t n) {
    fillFloats(reinterpret_cast<float*>(dst), 2 * static_cast<size_t>(n), 0);
}

void zebsbCopyKernel(const float* src, float* dst, int32_t n) {
    copyFloats(src, dst, static_cast<size_t>(n));
}

void zebcbCopyKernel(const FloatComplex* src, FloatComplex* dst, int32_t n) {
    copyFloats(reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst),
               2 * static_cast<size_t>(n));
}

void zebsbAdd1Kernel(float val, float* dst, int32_t n) {
    scalarOp<AddOp>(val, dst, static_cast<size_t>(n));
}

void zebsbSub1Kernel(float val, float* dst, int32_t n) {
    scalarOp<SubOp>(val, dst, static_cast<size_t>(n));
}

void zebsbMpy1Kernel(float val, float* dst, int32_t n) {
    scalarOp<MpyOp>(val, dst, static_cast<size_t>(n));
}

void zebsbSub2Kernel(const float* val, float* dst, int32_t n) {
    vectorOp<SubOp>(val, dst, static_cast<size_t>(n));
}

void zebsbMpy2Kernel(const float* src, float* dst, int32_t n) {
    vectorOp<MpyOp>(src, dst, static_cast<size_t>(n));
}

void zebcbMpy2Kernel(const FloatComplex* src, FloatComplex* dst, int32_t n) {
    complexMpy(src, dst, static_cast<size_t>(n));
}

// Tiers 4 and 5 share this one: the products stay in x87 registers and each
// part is rounded once, at its store, exactly as in tier 0.
FloatComplex ZEB_CALL zebcMpy(FloatComplex a, FloatComplex b) {
    const long double ar = a.re, ai = a.im, br = b.re, bi = b.im;
    FloatComplex product;
    product.re = static_cast<float>(ar * br - ai * bi);
    product.im = static_cast<float>(ar * bi + ai * br);
    return product;
}

}  // namespace zeb::tier4
