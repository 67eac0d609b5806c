// Tier 4 thresholds and extrema: the shared SSE kernels under this tier's flags.
#include "vec/kernels.h"
#include "vec/vec_sse.h"

namespace zeb::tier4 {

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

}  // namespace zeb::tier4
