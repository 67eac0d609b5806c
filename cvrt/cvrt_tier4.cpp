// Tier 4 (SSE with MMX, no SSE2) conversion.
#include "cvrt/cvrt_sse.h"

namespace zeb::tier4 {

void ZEB_CALL zebsbFloatToInt(const float* src, void* dst, int32_t len, int32_t intBits,
                              int32_t flags) {
    sseFloatToInt(src, dst, len, intBits, flags);
}

}  // namespace zeb::tier4
