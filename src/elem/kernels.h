// The kernels behind zebsbLg1 and zebsbExp1, one set per tier. They run after
// the entry functions' checks: n > 0 and the vector pointer valid.
#pragma once

#include <stdint.h>

#include "tiers.h"

#define ZEB_DECLARE_ELEM_KERNELS(t)          \
    namespace zeb::tier##t {                 \
    void log10Kernel(float* vec, int32_t n); \
    void expKernel(float* vec, int32_t n);   \
    }
ZEB_TIER_LIST(ZEB_DECLARE_ELEM_KERNELS)
#undef ZEB_DECLARE_ELEM_KERNELS
