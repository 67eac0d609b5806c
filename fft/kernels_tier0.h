// Tier-0 FFT kernels (x87 only): the bit-reversal permutation, the natural-
// output DIT path and the bit-reversed-output split-radix DIF path.
#pragma once

#include <stdint.h>

#include "context.h"
#include "zeb.h"

namespace zeb::fft::tier0 {

constexpr intptr_t kKernelLength = 1024;  // largest single-kernel size
constexpr intptr_t kBlockLength = 16384;
constexpr intptr_t kCombineChunk = 256;

// Bit-reversed input, natural output. table: the TwiddleTable of log2 n for
// n <= 1024, else the LargeTwiddleTable; subTable: the order-10 TwiddleTable.
ZEB_INTERNAL void naturalOutputDriver(FloatComplex* samps, intptr_t n, int32_t sign,
                                      const FloatComplex* table, const FloatComplex* subTable,
                                      ThreadContext* context);
// Natural input, bit-reversed output. table: the SplitTwiddleTable of log2 n
// for n <= 1024, else the LargeTwiddleTable; subTable: the order-10
// SplitTwiddleTable.
ZEB_INTERNAL void bitRevOutputDriver(FloatComplex* samps, intptr_t n, int32_t sign,
                                     const FloatComplex* table, const FloatComplex* subTable,
                                     ThreadContext* context);

// 4 <= n <= 1024, bit-reversed input, TwiddleTable of log2 n.
ZEB_INTERNAL void ditKernel(FloatComplex* samps, intptr_t n, const FloatComplex* table, bool forward);
// 8 <= n <= 1024, natural input, SplitTwiddleTable of log2 n.
ZEB_INTERNAL void splitRadixDifKernel(FloatComplex* samps, intptr_t n, const FloatComplex* table,
                                      bool forward);

}  // namespace zeb::fft::tier0
