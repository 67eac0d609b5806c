// What every tier's spectrum code shares, compiled once: the argument checks
// of the magnitude's two stages and the window's angle step.
#include "context.h"
#include "spectrum/kernels.h"
#include "spectrum/x87.h"
#include "units.h"

namespace zeb {

bool powerSpectrArgsOk(const FloatComplex* src, const float* spectr, int32_t length) {
    const char* condition = nullptr;
    if (length <= 0)
        condition = "length<=0";
    else if (spectr == nullptr)
        condition = "spectr==0";
    else if (src == nullptr)
        condition = "src==0";
    if (condition == nullptr) return true;
    ZEB_REPORT(StatusBadArgument, "zebcbPowerSpectr", condition, units::kCvrt);
    return false;
}

bool sqrt2ArgsOk(const float* src, const float* dst, int32_t len) {
    const char* condition = nullptr;
    if (len <= 0)
        condition = "len<=0";
    else if (src == nullptr)
        condition = "src==0";
    else if (dst == nullptr)
        condition = "dst==0";
    if (condition == nullptr) return true;
    ZEB_REPORT(StatusBadArgument, "zebsbSqrt2", condition, units::kVec);
    return false;
}

long double hannStepCosine(int32_t n) {
    // -2pi as the double 0xC01921FB54442D18.
    constexpr double kMinusTwoPi = -6.283185307179586;
    const long double step = static_cast<long double>(kMinusTwoPi) / static_cast<long double>(n - 1);
    return x87Cos(step);
}

}  // namespace zeb
