// Entry functions of the fill, copy and arithmetic exports for every tier:
// the argument checks in their order, then the tier's kernel. A failed check
// is reported and the call returns without touching any vector.
#include <string.h>

#include "arith/arith_kernels.h"
#include "context.h"

namespace {

constexpr const char* kUnit = "zebarith";

// The pattern of a float parameter, taken through an integer register: the
// compiler would otherwise pass a float on with an x87 load and store,
// which quiets a signalling NaN.
uint32_t floatBits(float value) {
    uint32_t b;
    memcpy(&b, &value, sizeof b);
    __asm__("" : "+r"(b));
    return b;
}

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

namespace zeb::tier0 {
#include "arith/arith_entries.inc"
}  // namespace zeb::tier0

namespace zeb::tier4 {
#include "arith/arith_entries.inc"
}  // namespace zeb::tier4

namespace zeb::tier5 {
#include "arith/arith_entries.inc"
}  // namespace zeb::tier5
