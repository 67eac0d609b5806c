// Tier 5's wide kernels of the logarithm and the exponential (AVX2 objects).
#include "elem/avx2.h"
#include "wide.h"

namespace zeb::ZEB_TIER {

void log10Kernel(float* vec, int32_t n) { log10Avx2(vec, n); }
void expKernel(float* vec, int32_t n) { expAvx2(vec, n); }

}  // namespace zeb::ZEB_TIER
