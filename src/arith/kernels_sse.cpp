// The SSE tiers' kernels: the shared SSE method, compiled once per SSE tier
// with that tier's flags.
#include "arith/kernels.h"
#include "arith/sse.h"

namespace zeb::ZEB_TIER {

void zebsbSetKernel(uint32_t valBits, float* dst, int32_t n) {
    fillFloats(dst, static_cast<size_t>(n), valBits);
}

void zebcbSetKernel(uint32_t reBits, uint32_t imBits, FloatComplex* dst, int32_t n) {
    setComplex(reBits, imBits, dst, static_cast<size_t>(n));
}

// Doubling happens in size_t because 2 * n could overflow int32_t; n = 3 clears six floats to +0.
void zebcbZeroKernel(FloatComplex* dst, int32_t n) {
    fillFloats(reinterpret_cast<float*>(dst), 2 * static_cast<size_t>(n), 0);
}

// Runs upward, whereas tier 0 copies from the last element down, so overlapping vectors can come
// out differently between tiers.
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

// The destination is the left operand: an element of 5 with val = 2 becomes 3.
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

// Each product is rounded to float before the sum, so low bits can differ from tier 0. With dst =
// 1+2i and src = 3+4i, re = 3-8 = -5 and im = 4+6 = 10.
void zebcbMpy2Kernel(const FloatComplex* src, FloatComplex* dst, int32_t n) {
    complexMpy(src, dst, static_cast<size_t>(n));
}

}  // namespace zeb::ZEB_TIER
