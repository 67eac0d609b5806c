// The SSE tiers' conversion, compiled once per SSE tier with its flags.
#include "cvrt/sse.h"

namespace zeb::ZEB_TIER {

void floatToIntKernel(const float* src, void* dst, int32_t len, int32_t intBits, int32_t flags) {
    sseFloatToInt(src, dst, len, intBits, flags);
}

}  // namespace zeb::ZEB_TIER
