// Entry functions of zebsbExp1 for every tier: the argument checks in their
// order, then the tier's kernel. A failed check is reported and the vector
// is left untouched.
#include "context.h"
#include "elem/elem_kernels.h"

namespace {

constexpr const char* kUnit = "zeblnexp";
constexpr const char* kFunc = "zebsbExp1";

bool argsValid(const float* vec, int32_t len) {
    if (len <= 0) {
        ZEB_REPORT(StatusBadArgument, kFunc, "len<=0", kUnit);
        return false;
    }
    if (vec == nullptr) {
        ZEB_REPORT(StatusBadArgument, kFunc, "vec==0", kUnit);
        return false;
    }
    return true;
}

}  // namespace

namespace zeb::tier0 {
void ZEB_CALL zebsbExp1(float* vec, int32_t len) {
    if (argsValid(vec, len)) expKernel(vec, len);
}
}  // namespace zeb::tier0

namespace zeb::tier4 {
void ZEB_CALL zebsbExp1(float* vec, int32_t len) {
    if (argsValid(vec, len)) expKernel(vec, len);
}
}  // namespace zeb::tier4

namespace zeb::tier5 {
void ZEB_CALL zebsbExp1(float* vec, int32_t len) {
    if (argsValid(vec, len)) expKernel(vec, len);
}
}  // namespace zeb::tier5
