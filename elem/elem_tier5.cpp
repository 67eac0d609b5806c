// Tier 5 kernels: the shared SSE method, compiled with SSE2.
#include "elem/elem_kernels.h"
#include "elem/elem_sse.h"

namespace zeb::tier5 {

void log10Kernel(float* vec, int32_t n) { log10Sse(vec, n); }
void expKernel(float* vec, int32_t n) { expSse(vec, n); }

}  // namespace zeb::tier5
