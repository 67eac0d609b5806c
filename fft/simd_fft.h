// The SSE tiers' FFT: the SIMD TwiddleTable layout and, per tier, the driver,
// the sub-transform kernels and the bit-reversal permutation.
#pragma once

#include <stdint.h>

#include "context.h"
#include "zeb.h"

namespace zeb::fft {

// The TwiddleTable of tiers 4 and 5: one block per radix-4 stage length
// L = 2^s (s from 4 for even m, 5 for odd m, up to m in steps of 2), smallest
// first; each block holds w_L^j, w_L^2j, w_L^3j for j < L/4 in groups of four
// j as six 4-float vectors: re(w^j), im(w^j), re(w^2j), im(w^2j), re(w^3j),
// im(w^3j). Nothing is written for n <= 8.
ZEB_INTERNAL void fillSimdTwiddle(FloatComplex* table, const float* sine, int32_t m);

}  // namespace zeb::fft

// Per tier: the sub-transform kernels of n = 4..kFftMaxKernel bit-reversed
// points with the TwiddleTable of order log2 n (`work` holds the working
// layout when samps is not 16-byte aligned), the driver the entry runs after
// the permutation, and the permutation (64-bit moves on an 8-byte-aligned
// buffer, x87 moves otherwise; long transforms in cache-sized blocks).
namespace zeb::tier4 {
constexpr intptr_t kFftMaxKernel = 1024;
constexpr intptr_t kFftBlockLength = 16384;
ZEB_INTERNAL void fftSubForward(FloatComplex* samps, intptr_t n, const float* table, float* work);
ZEB_INTERNAL void fftSubInverse(FloatComplex* samps, intptr_t n, const float* table, float* work);
ZEB_INTERNAL void fftDriver(FloatComplex* samps, intptr_t n, int32_t sign, const FloatComplex* table,
                            const FloatComplex* subTable, ThreadContext* context);
ZEB_INTERNAL void fftBitRevPermute(FloatComplex* samps, intptr_t n, const int32_t* bitRev);
}  // namespace zeb::tier4

namespace zeb::tier5 {
constexpr intptr_t kFftMaxKernel = 16384;
constexpr intptr_t kFftBlockLength = 32768;
ZEB_INTERNAL void fftSubForward(FloatComplex* samps, intptr_t n, const float* table, float* work);
ZEB_INTERNAL void fftSubInverse(FloatComplex* samps, intptr_t n, const float* table, float* work);
ZEB_INTERNAL void fftDriver(FloatComplex* samps, intptr_t n, int32_t sign, const FloatComplex* table,
                            const FloatComplex* subTable, ThreadContext* context);
ZEB_INTERNAL void fftBitRevPermute(FloatComplex* samps, intptr_t n, const int32_t* bitRev);
}  // namespace zeb::tier5
