// Entry functions of zebsbLg1 and zebsbExp1, compiled once per tier: the
// argument checks in their order, then the tier's kernel. A failed check is
// reported and the vector is left untouched.
#include "context.h"
#include "elem/kernels.h"
#include "units.h"

namespace {

// The count, then the vector (its condition text names the parameter).
bool argsValid(const char* funcName, const char* unit, const char* vectorNull, const float* vec,
               int32_t len) {
    if (len <= 0) {
        ZEB_REPORT(StatusBadArgument, funcName, "len<=0", unit);
        return false;
    }
    if (vec == nullptr) {
        ZEB_REPORT(StatusBadArgument, funcName, vectorNull, unit);
        return false;
    }
    return true;
}

}  // namespace

namespace zeb::ZEB_TIER {

void ZEB_CALL zebsbLg1(float* src, int32_t len) {
    if (argsValid("zebsbLg1", units::kLog, "src==0", src, len)) log10Kernel(src, len);
}

void ZEB_CALL zebsbExp1(float* vec, int32_t len) {
    if (argsValid("zebsbExp1", units::kExp, "vec==0", vec, len)) expKernel(vec, len);
}

}  // namespace zeb::ZEB_TIER
