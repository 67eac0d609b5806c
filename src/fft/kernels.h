// The kernels of the FFT. Each tier has its description for the shared entry
// (kFft); tier 0 has the x87 kernels (the bit-reversal permutation, the
// natural-output DIT path and the bit-reversed-output split-radix DIF path);
// the SSE tiers share the SIMD TwiddleTable layout and have, each with its
// own parameters, the driver, the sub-transform kernels and the permutation.
#pragma once

#include <stdint.h>

#include "context.h"
#include "entry.h"  // (beside this header: the tests include it by path)
#include "tiers.h"
#include "zeb.h"

namespace zeb::fft {

// The TwiddleTable of tiers 4 and 5: one block per radix-4 stage length
// L = 2^s (s from 4 for even m, 5 for odd m, up to m in steps of 2), smallest
// first; each block holds w_L^j, w_L^2j, w_L^3j for j < L/4 in groups of four
// j as six 4-float vectors: re(w^j), im(w^j), re(w^2j), im(w^2j), re(w^3j),
// im(w^3j). Nothing is written for n <= 8.
ZEB_INTERNAL void fillSimdTwiddle(FloatComplex* table, const float* sine, int32_t m);

}  // namespace zeb::fft

// The description that each tier's zebcFft hands to the shared entry.
#define ZEB_DECLARE_FFT_TIER(t) \
    namespace zeb::tier##t {    \
    ZEB_INTERNAL extern const fft::FftTier kFft; \
    }
ZEB_TIER_LIST(ZEB_DECLARE_FFT_TIER)
#undef ZEB_DECLARE_FFT_TIER

namespace zeb::tier0 {

constexpr intptr_t kKernelLength = 1024;  // largest single-kernel size
constexpr intptr_t kBlockLength = 16384;
constexpr intptr_t kCombineChunk = 256;

// Bit-reversed input, natural output. table: the TwiddleTable of log2 n for
// n <= 1024, else the LargeTwiddleTable; subTable: the order-10 TwiddleTable.
ZEB_INTERNAL void naturalOutputDriver(FloatComplex* samps, intptr_t n, bool forward,
                                      const FloatComplex* table, const FloatComplex* subTable,
                                      ThreadContext* context);
// Natural input, bit-reversed output. table: the SplitTwiddleTable of log2 n
// for n <= 1024, else the LargeTwiddleTable; subTable: the order-10
// SplitTwiddleTable.
ZEB_INTERNAL void bitRevOutputDriver(FloatComplex* samps, intptr_t n, bool forward,
                                     const FloatComplex* table, const FloatComplex* subTable,
                                     ThreadContext* context);

// 4 <= n <= 1024, bit-reversed input, TwiddleTable of log2 n.
ZEB_INTERNAL void ditKernel(FloatComplex* samps, intptr_t n, const FloatComplex* table, bool forward);
// 8 <= n <= 1024, natural input, SplitTwiddleTable of log2 n.
ZEB_INTERNAL void splitRadixDifKernel(FloatComplex* samps, intptr_t n, const FloatComplex* table,
                                      bool forward);

}  // namespace zeb::tier0

// Per SSE tier: the sub-transform kernels of n = 4..kFftMaxKernel bit-reversed
// points with the TwiddleTable of order log2 n (`work` holds the working
// layout when samps is not 16-byte aligned), the driver the entry runs after
// the permutation, and the permutation (64-bit moves on an 8-byte-aligned
// buffer, x87 moves otherwise; long transforms in cache-sized blocks).
#define ZEB_DECLARE_SSE_FFT_KERNELS(t)                                                        \
    namespace zeb::tier##t {                                                                 \
    ZEB_INTERNAL void fftSubForward(FloatComplex* samps, intptr_t n, const float* table,      \
                                    float* work);                                           \
    ZEB_INTERNAL void fftSubInverse(FloatComplex* samps, intptr_t n, const float* table,      \
                                    float* work);                                           \
    ZEB_INTERNAL void fftDriver(FloatComplex* samps, intptr_t n, bool forward,                 \
                                const FloatComplex* table, const FloatComplex* subTable,    \
                                ThreadContext* context);                                    \
    ZEB_INTERNAL void fftBitRevPermute(FloatComplex* samps, intptr_t n, const int32_t* bitRev); \
    }
ZEB_SSE_TIER_LIST(ZEB_DECLARE_SSE_FFT_KERNELS)
#undef ZEB_DECLARE_SSE_FFT_KERNELS

// What the SSE tiers' kernels differ in.
namespace zeb::tier4 {
constexpr intptr_t kFftMaxKernel = 1024;
constexpr intptr_t kFftBlockLength = 16384;
}  // namespace zeb::tier4

namespace zeb::tier5 {
constexpr intptr_t kFftMaxKernel = 16384;
constexpr intptr_t kFftBlockLength = 32768;
}  // namespace zeb::tier5
