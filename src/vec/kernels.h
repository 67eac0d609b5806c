// The kernels behind the thresholds and extrema, one set per tier. They take
// checked arguments (len > 0, vec non-null).
//
// The threshold travels as its bit pattern: a float handed on through the
// x87 stack would lose a signalling NaN's payload, and replaced elements must
// receive the caller's exact bits.
#pragma once

#include <stdint.h>

#include "tiers.h"

namespace zeb {

#define ZEB_DECLARE_VEC_KERNELS(t)                                                       \
    namespace tier##t {                                                                  \
    void threshFloatKernel(float* vec, int32_t len, uint32_t threshBits, bool floor);    \
    void threshShortKernel(int16_t* vec, int32_t len, int16_t thresh, bool floor);       \
    float maxKernel(const float* vec, int32_t len);                                      \
    float minKernel(const float* vec, int32_t len);                                      \
    }
ZEB_TIER_LIST(ZEB_DECLARE_VEC_KERNELS)
#undef ZEB_DECLARE_VEC_KERNELS

}  // namespace zeb
