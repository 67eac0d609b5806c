// Float-to-integer conversion: what the entry functions of every tier share.
#pragma once

#include "zeb.h"

namespace zeb {

constexpr const char* kCvrtFuncName = "zebsbFloatToInt";
constexpr const char* kCvrtSourceUnit = "zebcvrts";
constexpr const char* kCvrtExceedsText = "A float exceeds an integer";
constexpr const char* kCvrtNegativeText = "A negative float cannot be converted to unsigned";

constexpr int32_t kCvrtRoundingBits =
    CVRT_ROUND_NEAREST | CVRT_ROUND_ZERO | CVRT_ROUND_DOWN | CVRT_ROUND_UP;

// Sets the thread's status to 0 and runs all five argument checks, reporting
// every one that fails in order. True when the call must not go on, i.e. the
// status is negative afterwards (a handler that returns lets every check run).
bool cvrtCheckArguments(const float* src, const void* dst, int32_t len,
                        int32_t intBits, int32_t flags);

}  // namespace zeb

namespace zeb::tier0 {

// Converts a validated call element by element with exact double arithmetic;
// never touches the floating-point control state.
void cvrtConvertGeneric(const float* src, void* dst, int32_t len, int32_t intBits,
                        int32_t flags);

}  // namespace zeb::tier0
