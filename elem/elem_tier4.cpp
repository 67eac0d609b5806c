// Tier 4 kernels: the shared SSE method, compiled with SSE and MMX only.
#include "elem/elem_kernels.h"
#include "elem/elem_sse.h"

namespace zeb::tier4 {

void log10Kernel(float* vec, int32_t n) { log10Sse(vec, n); }
void expKernel(float* vec, int32_t n) { expSse(vec, n); }

}  // namespace zeb::tier4
