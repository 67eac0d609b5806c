// The kernels behind the fill, copy and arithmetic exports, one set per tier.
// They run after the entry functions' checks: n > 0 and every pointer valid.
// Fill values arrive as bit patterns so that no float load can quiet a NaN
// on the way in.
#pragma once

#include <stdint.h>

#include "tiers.h"
#include "zeb.h"

// Every tier has the same set of kernels.
#define ZEB_ARITH_KERNELS \
    void zebsbSetKernel(uint32_t valBits, float* dst, int32_t n); \
    void zebcbSetKernel(uint32_t reBits, uint32_t imBits, FloatComplex* dst, int32_t n); \
    void zebcbZeroKernel(FloatComplex* dst, int32_t n); \
    void zebsbCopyKernel(const float* src, float* dst, int32_t n); \
    void zebcbCopyKernel(const FloatComplex* src, FloatComplex* dst, int32_t n); \
    void zebsbAdd1Kernel(float val, float* dst, int32_t n); \
    void zebsbSub1Kernel(float val, float* dst, int32_t n); \
    void zebsbMpy1Kernel(float val, float* dst, int32_t n); \
    void zebsbSub2Kernel(const float* val, float* dst, int32_t n); \
    void zebsbMpy2Kernel(const float* src, float* dst, int32_t n); \
    void zebcbMpy2Kernel(const FloatComplex* src, FloatComplex* dst, int32_t n);

#define ZEB_DECLARE_ARITH_KERNELS(t) namespace zeb::tier##t { ZEB_ARITH_KERNELS }
ZEB_TIER_LIST(ZEB_DECLARE_ARITH_KERNELS)
#undef ZEB_DECLARE_ARITH_KERNELS
