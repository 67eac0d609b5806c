// The SSE tiers' thresholds and extrema, compiled once per SSE tier with its flags.
#include "vec/kernels.h"
#include "vec/sse.h"

namespace zeb::ZEB_TIER {

void threshFloatKernel(float* vec, int32_t len, uint32_t threshBits, bool floor) {
    if (floor)
        sseThreshFloat<SseMax>(vec, len, threshBits);
    else
        sseThreshFloat<SseMin>(vec, len, threshBits);
}

void threshShortKernel(int16_t* vec, int32_t len, int16_t thresh, bool floor) {
    if (floor)
        sseThreshShort<SseMax>(vec, len, thresh);
    else
        sseThreshShort<SseMin>(vec, len, thresh);
}

float maxKernel(const float* vec, int32_t len) { return sseExtremum<SseMax>(vec, len); }
float minKernel(const float* vec, int32_t len) { return sseExtremum<SseMin>(vec, len); }

}  // namespace zeb::ZEB_TIER
