// Tier 5 (SSE2 processors) conversion: the same code as tier 4.
#include "cvrt/cvrt_sse.h"

namespace zeb::tier5 {

void ZEB_CALL zebsbFloatToInt(const float* src, void* dst, int32_t len, int32_t intBits,
                              int32_t flags) {
    sseFloatToInt(src, dst, len, intBits, flags);
}

}  // namespace zeb::tier5
