// Entry functions of the fill, copy and arithmetic exports, compiled once per
// tier: the argument checks in their order, then the tier's kernel. A failed
// check is reported and the call returns without touching any vector.
#include <string.h>

#include "arith/kernels.h"
#include "context.h"
#include "float_bits.h"
#include "units.h"

namespace {

constexpr const char* kUnit = zeb::units::kArith;

// The checks of the exports that work on the destination alone: the count,
// then the destination.
bool destinationArgsValid(const char* funcName, const void* dst, int32_t n) {
    if (n <= 0) {
        ZEB_REPORT(StatusBadArgument, funcName, "n<=0", kUnit);
        return false;
    }
    if (dst == nullptr) {
        ZEB_REPORT(StatusBadArgument, funcName, "dst==0", kUnit);
        return false;
    }
    return true;
}

// The checks of the exports with a second vector: the count, the second
// vector (its condition text names the parameter, "src==0" or "val==0"),
// then the destination.
bool operandArgsValid(const char* funcName, const char* operandNull, const void* operand,
                      const void* dst, int32_t n) {
    if (n <= 0) {
        ZEB_REPORT(StatusBadArgument, funcName, "n<=0", kUnit);
        return false;
    }
    if (operand == nullptr) {
        ZEB_REPORT(StatusBadArgument, funcName, operandNull, kUnit);
        return false;
    }
    if (dst == nullptr) {
        ZEB_REPORT(StatusBadArgument, funcName, "dst==0", kUnit);
        return false;
    }
    return true;
}

}  // namespace

namespace zeb::ZEB_TIER {

void ZEB_CALL zebsbSet(float val, float* dst, int32_t n) {
    if (destinationArgsValid("zebsbSet", dst, n)) zebsbSetKernel(floatBits(val), dst, n);
}

void ZEB_CALL zebcbSet(float re, float im, FloatComplex* dst, int32_t n) {
    if (destinationArgsValid("zebcbSet", dst, n))
        zebcbSetKernel(floatBits(re), floatBits(im), dst, n);
}

void ZEB_CALL zebcbZero(FloatComplex* dst, int32_t n) {
    if (destinationArgsValid("zebcbZero", dst, n)) zebcbZeroKernel(dst, n);
}

void ZEB_CALL zebsbCopy(const float* src, float* dst, int32_t n) {
    if (operandArgsValid("zebsbCopy", "src==0", src, dst, n)) zebsbCopyKernel(src, dst, n);
}

void ZEB_CALL zebcbCopy(const FloatComplex* src, FloatComplex* dst, int32_t n) {
    if (operandArgsValid("zebcbCopy", "src==0", src, dst, n)) zebcbCopyKernel(src, dst, n);
}

void ZEB_CALL zebsbAdd1(float val, float* dst, int32_t n) {
    if (destinationArgsValid("zebsbAdd1", dst, n)) zebsbAdd1Kernel(val, dst, n);
}

void ZEB_CALL zebsbSub1(float val, float* dst, int32_t n) {
    if (destinationArgsValid("zebsbSub1", dst, n)) zebsbSub1Kernel(val, dst, n);
}

void ZEB_CALL zebsbMpy1(float val, float* dst, int32_t n) {
    if (destinationArgsValid("zebsbMpy1", dst, n)) zebsbMpy1Kernel(val, dst, n);
}

void ZEB_CALL zebsbSub2(const float* val, float* dst, int32_t n) {
    if (operandArgsValid("zebsbSub2", "val==0", val, dst, n)) zebsbSub2Kernel(val, dst, n);
}

void ZEB_CALL zebsbMpy2(const float* src, float* dst, int32_t n) {
    if (operandArgsValid("zebsbMpy2", "src==0", src, dst, n)) zebsbMpy2Kernel(src, dst, n);
}

void ZEB_CALL zebcbMpy2(const FloatComplex* src, FloatComplex* dst, int32_t n) {
    if (operandArgsValid("zebcbMpy2", "src==0", src, dst, n)) zebcbMpy2Kernel(src, dst, n);
}

}  // namespace zeb::ZEB_TIER
