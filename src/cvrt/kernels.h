// Float-to-integer conversion: the texts every tier reports and the kernel
// that each tier provides behind the shared argument checks.
#pragma once

#include "tiers.h"
#include "units.h"
#include "zeb.h"

namespace zeb {

constexpr const char* kCvrtFuncName = "zebsbFloatToInt";
constexpr const char* kCvrtSourceUnit = units::kCvrt;
constexpr const char* kCvrtExceedsText = "A float exceeds an integer";
constexpr const char* kCvrtNegativeText = "A negative float cannot be converted to unsigned";

constexpr int32_t kCvrtRoundingBits =
    CVRT_ROUND_NEAREST | CVRT_ROUND_ZERO | CVRT_ROUND_DOWN | CVRT_ROUND_UP;

// Converts a validated call. Tier 0 works element by element with exact
// double arithmetic and never touches the floating-point control state; the
// SSE tiers set the MXCSR rounding for the call and restore it exactly.
#define ZEB_DECLARE_CVRT_KERNELS(t)                                                   \
    namespace tier##t {                                                              \
    void floatToIntKernel(const float* src, void* dst, int32_t len, int32_t intBits, \
                          int32_t flags);                                            \
    }
ZEB_TIER_LIST(ZEB_DECLARE_CVRT_KERNELS)
#undef ZEB_DECLARE_CVRT_KERNELS

}  // namespace zeb
