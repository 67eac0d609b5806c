// Entry points of the thresholds and extrema, compiled once per tier: the
// argument checks, in their order, then the tier's kernel.
#include <string.h>

#include "context.h"
#include "float_bits.h"
#include "units.h"
#include "vec/kernels.h"

namespace zeb {

namespace {

constexpr const char* kUnit = units::kVec;

// Reports the first failed check; true when the call may go ahead.
bool vectorArgumentsValid(const char* funcName, const void* vec, int32_t len) {
    if (len <= 0) {
        ZEB_REPORT(StatusBadArgument, funcName, "len<=0", kUnit);
        return false;
    }
    if (vec == nullptr) {
        ZEB_REPORT(StatusBadArgument, funcName, "vec==0", kUnit);
        return false;
    }
    return true;
}

using ThreshFloatKernel = void (*)(float*, int32_t, uint32_t, bool);
using ThreshShortKernel = void (*)(int16_t*, int32_t, int16_t, bool);
using ExtremumKernel = float (*)(const float*, int32_t);

inline void threshFloat(ThreshFloatKernel kernel, float* vec, int32_t len, const float& thresh,
                        int32_t relOp) {
    if (!vectorArgumentsValid("zebsbThresh1", vec, len)) return;
    kernel(vec, len, floatBits(thresh), relOp == THRESH_LT);
}

// Only the low half of the threshold's cell is the value.
inline void threshShort(ThreshShortKernel kernel, int16_t* vec, int32_t len, int32_t thresh,
                        int32_t relOp) {
    if (!vectorArgumentsValid("zebwbThresh1", vec, len)) return;
    kernel(vec, len, static_cast<int16_t>(static_cast<uint16_t>(thresh)), relOp == THRESH_LT);
}

inline float extremum(ExtremumKernel kernel, const char* funcName, const float* vec,
                      int32_t len) {
    if (!vectorArgumentsValid(funcName, vec, len)) return 0.0f;
    return kernel(vec, len);
}

}  // namespace

namespace ZEB_TIER {
void ZEB_CALL zebsbThresh1(float* vec, int32_t len, float thresh, int32_t relOp) {
    threshFloat(threshFloatKernel, vec, len, thresh, relOp);
}
void ZEB_CALL zebwbThresh1(int16_t* vec, int32_t len, int32_t thresh, int32_t relOp) {
    threshShort(threshShortKernel, vec, len, thresh, relOp);
}
float ZEB_CALL zebsMax(const float* vec, int32_t len) {
    return extremum(maxKernel, "zebsMax", vec, len);
}
float ZEB_CALL zebsMin(const float* vec, int32_t len) {
    return extremum(minKernel, "zebsMin", vec, len);
}
}  // namespace ZEB_TIER

}  // namespace zeb
