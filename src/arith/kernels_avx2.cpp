// Tier 5's wide kernels of fill, copy and the elementwise arithmetic (AVX2
// objects). zebcbSet has no SIMD form and keeps the SSE2 one.
#include "arith/avx2.h"
#include "wide.h"

namespace zeb::ZEB_TIER {

void zebsbSetKernel(uint32_t valBits, float* dst, int32_t n) {
    fillFloatsWide(dst, static_cast<size_t>(n), valBits);
}

void zebcbZeroKernel(FloatComplex* dst, int32_t n) {
    // The count is widened to size_t before doubling: n = 2^30 gives 2^31 floats, which an int32_t
    // product could not hold. Zero bits store +0 in both parts.
    fillFloatsWide(reinterpret_cast<float*>(dst), 2 * static_cast<size_t>(n), 0);
}

void zebsbCopyKernel(const float* src, float* dst, int32_t n) {
    copyFloatsWide(src, dst, static_cast<size_t>(n));
}

void zebcbCopyKernel(const FloatComplex* src, FloatComplex* dst, int32_t n) {
    // The streaming bound is compared with this doubled count, so it is reached at half as many
    // complex elements as floats.
    copyFloatsWide(reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst),
                   2 * static_cast<size_t>(n));
}

void zebsbAdd1Kernel(float val, float* dst, int32_t n) {
    scalarOpWide<AddOp>(val, dst, static_cast<size_t>(n));
}

void zebsbSub1Kernel(float val, float* dst, int32_t n) {
    // The destination is the left operand: 5 in dst with val 2 leaves 3.
    scalarOpWide<SubOp>(val, dst, static_cast<size_t>(n));
}

void zebsbMpy1Kernel(float val, float* dst, int32_t n) {
    scalarOpWide<MpyOp>(val, dst, static_cast<size_t>(n));
}

void zebsbSub2Kernel(const float* val, float* dst, int32_t n) {
    vectorOpWide<SubOp>(val, dst, static_cast<size_t>(n));
}

void zebsbMpy2Kernel(const float* src, float* dst, int32_t n) {
    vectorOpWide<MpyOp>(src, dst, static_cast<size_t>(n));
}

void zebcbMpy2Kernel(const FloatComplex* src, FloatComplex* dst, int32_t n) {
    // Unlike fill and copy, this takes n in complex elements, because complexMpyWide doubles the
    // index itself.
    complexMpyWide(src, dst, static_cast<size_t>(n));
}

}  // namespace zeb::ZEB_TIER
