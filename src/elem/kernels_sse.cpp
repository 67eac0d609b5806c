// The SSE tiers' kernels: the shared SSE method, compiled once per SSE tier
// with that tier's flags.
#include "elem/kernels.h"
#include "elem/sse.h"

namespace zeb::ZEB_TIER {

void log10Kernel(float* vec, int32_t n) { log10Sse(vec, n); }
void expKernel(float* vec, int32_t n) { expSse(vec, n); }

}  // namespace zeb::ZEB_TIER
