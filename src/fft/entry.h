// The zebcFft entry flow that every tier shares: release, order checks, the
// tables (with one release-all and retry), the SIMD tiers' work buffer,
// FFT_INIT, the sample and flag checks, the transform and the 1/n scaling.
// A tier describes its tables and kernels in an FftTier and calls runFft.
#pragma once

#include <stdint.h>

#include "context.h"
#include "fft_internal.h"
#include "zeb.h"

namespace zeb::fft {

// What the entry runs for a transform of n = 2^m points (n >= 2).
//   table     the TwiddleTable of m up to the tier's direct limit, else the
//             LargeTwiddleTable of m (for the bit-reversed-output driver of
//             tier 0, the SplitTwiddleTable family instead)
//   subTable  the table of the direct-limit order of the same family (the
//             sub-transform table of the chunks), equal to `table` when m is
//             at or below the limit
//   forward   true forward, false inverse
using FftDriver = void (*)(FloatComplex* samps, intptr_t n, bool forward, const FloatComplex* table,
                           const FloatComplex* subTable, ThreadContext* context);
using FftPermute = void (*)(FloatComplex* samps, intptr_t n, const int32_t* bitRev);
using FftScale = void(ZEB_CALL*)(float val, float* dst, int32_t n);

struct FftTier {
    const TierTables* tables;
    // Natural-output driver: bit-reversed input, natural output.
    FftDriver driver;
    // Bit-reversed-output driver with the SplitTwiddleTable family (tier 0);
    // null: FFT_OUT_BITREV permutes, runs `driver` and permutes again.
    FftDriver bitRevOutputDriver;
    FftPermute permute;
    // The SIMD tiers keep the work buffer at kFftWorkBufferElements.
    bool usesWorkBuffer;
    // The same tier's zebsbMpy1, for the 1/n scaling.
    FftScale scale;
};

// The whole of zebcFft for one tier. Reports carry "zebcFft" and "zebffts".
ZEB_INTERNAL void runFft(const FftTier& tier, FloatComplex* samps, int32_t order, int32_t flags);

// Multiplies the 2n floats of samps by 1/n through the tier's zebsbMpy1, in
// pieces of at most 2^30 floats so that no count passes 32 bits.
ZEB_INTERNAL void scaleByInverseLength(const FftTier& tier, FloatComplex* samps, intptr_t n);

}  // namespace zeb::fft
