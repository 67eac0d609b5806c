// The kernels behind zebsbLg1 and zebsbExp1, one set per tier. They run after
// the entry functions' checks: n > 0 and the vector pointer valid.
#pragma once

#include <stdint.h>

namespace zeb::tier0 {
void log10Kernel(float* vec, int32_t n);
void expKernel(float* vec, int32_t n);
}  // namespace zeb::tier0

namespace zeb::tier4 {
void log10Kernel(float* vec, int32_t n);
void expKernel(float* vec, int32_t n);
}  // namespace zeb::tier4

namespace zeb::tier5 {
void log10Kernel(float* vec, int32_t n);
void expKernel(float* vec, int32_t n);
}  // namespace zeb::tier5
