// Entry functions of zebsbLg1 for every tier: the argument checks in their
// order, then the tier's kernel. A failed check is reported and the vector
// is left untouched.
#include "context.h"
#include "elem/elem_kernels.h"

namespace {

constexpr const char* kUnit = "zeblg";
constexpr const char* kFunc = "zebsbLg1";

bool argsValid(const float* src, int32_t len) {
    if (len <= 0) {
        ZEB_REPORT(StatusBadArgument, kFunc, "len<=0", kUnit);
        return false;
    }
    if (src == nullptr) {
        ZEB_REPORT(StatusBadArgument, kFunc, "src==0", kUnit);
        return false;
    }
    return true;
}

}  // namespace

namespace zeb::tier0 {
void ZEB_CALL zebsbLg1(float* src, int32_t len) {
    if (argsValid(src, len)) log10Kernel(src, len);
}
}  // namespace zeb::tier0

namespace zeb::tier4 {
void ZEB_CALL zebsbLg1(float* src, int32_t len) {
    if (argsValid(src, len)) log10Kernel(src, len);
}
}  // namespace zeb::tier4

namespace zeb::tier5 {
void ZEB_CALL zebsbLg1(float* src, int32_t len) {
    if (argsValid(src, len)) log10Kernel(src, len);
}
}  // namespace zeb::tier5
