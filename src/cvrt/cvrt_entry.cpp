// zebsbFloatToInt, compiled once per tier: the argument checks, then the
// tier's conversion.
#include "context.h"
#include "cvrt/kernels.h"

namespace zeb::ZEB_TIER {

namespace {

// Sets the thread's status to 0 and runs all five argument checks, reporting
// every one that fails in order. True when the call must not go on, i.e. the
// status is negative afterwards (a handler that returns lets every check run).
bool cvrtCheckArguments(const float* src, const void* dst, int32_t len, int32_t intBits,
                        int32_t flags) {
    setStatus(StatusOk);
    // Unlike the other exports, every check runs even after a failure, so a
    // handler that returns sees all the faults of one call.
    if (len <= 0) ZEB_REPORT(StatusBadArgument, kCvrtFuncName, "len<=0", kCvrtSourceUnit);
    if (src == nullptr) ZEB_REPORT(StatusBadArgument, kCvrtFuncName, "src==0", kCvrtSourceUnit);
    if (dst == nullptr) ZEB_REPORT(StatusBadArgument, kCvrtFuncName, "dst==0", kCvrtSourceUnit);
    if (intBits != 8 && intBits != 16 && intBits != 32)
        ZEB_REPORT(StatusBadArgument, kCvrtFuncName, "Invalid size of an integer",
                   kCvrtSourceUnit);
    const int32_t rounding = flags & kCvrtRoundingBits;
    if (rounding == 0 || (rounding & (rounding - 1)) != 0)
        ZEB_REPORT(StatusBadArgument, kCvrtFuncName, "Invalid conversion flag", kCvrtSourceUnit);
    return getStatus() < 0;
}

}  // namespace

void ZEB_CALL zebsbFloatToInt(const float* src, void* dst, int32_t len, int32_t intBits,
                              int32_t flags) {
    if (cvrtCheckArguments(src, dst, len, intBits, flags)) return;
    floatToIntKernel(src, dst, len, intBits, flags);
}

}  // namespace zeb::ZEB_TIER
