// The FFT's per-thread tables: sine quarter waves, twiddle tables of each
// tier, bit-reversal tables and the SIMD tiers' work buffer, all cached in the
// calling thread's ThreadContext. Shared by every tier's entry and kernels.
//
// Notation: order m, n = 2^m, q = n/4 (0 for m < 2), w = e^(-2*pi*i/n). Every
// table holds forward-direction factors w^k = (cos(2*pi*k/n), -sin(2*pi*k/n));
// the inverse kernels conjugate them.
//
// All sizes are computed in pointer width. A size that does not fit makes the
// allocation fail (the find-or-build then returns null) rather than wrap.
#pragma once

#include <stdint.h>

#include "context.h"
#include "zeb.h"

namespace zeb::fft {

constexpr int32_t kMaxOrder = 31;
// The one work-buffer slot the FFT uses, and the size the SIMD entries keep it at.
constexpr int32_t kFftWorkBufferSlot = 3;
constexpr int32_t kFftWorkBufferElements = 16384;
// Tier-0 split-radix tables exist up to this order; above it the order-10
// table serves the 1024-point chunks.
constexpr int32_t kSplitDirectLimit = 10;

// n = 2^m and q = n/4 in pointer width; -1 when 2^m does not fit.
ZEB_INTERNAL intptr_t fftLength(int32_t m);
ZEB_INTERNAL intptr_t quarterLength(int32_t m);
// count * elementSize (+ extraBytes) in pointer width; -1 on overflow or a
// negative count, so that the allocator refuses it.
ZEB_INTERNAL intptr_t tableBytes(intptr_t count, intptr_t elementSize, intptr_t extraBytes = 0);

// S[i] = sin(2*pi*i/n), i = 0..q (q+1 floats, alignedMalloc); null on failure.
ZEB_INTERNAL float* buildSineTable(int32_t m);
// w^k for 0 <= k <= 3q, each component one entry of the sine table, possibly
// negated, chosen by the quadrant of k: the values are bit-identical wherever
// they recur.
ZEB_INTERNAL FloatComplex twiddleFromSine(const float* sine, int32_t m, intptr_t k);

// Per-tier cache parameters. Tiers 0 and 4: direct limit 10, a tail of 4096
// factors of the 16384-point transform for orders >= 15; tier 5: limit 14, a
// tail of 8192 factors of the 32768-point transform for orders >= 16.
struct TierTables {
    int32_t directLimit;    // highest order with a TwiddleTable
    int32_t tailMinOrder;   // lowest order whose LargeTwiddleTable has a tail
    int32_t tailEntries;    // factors in that tail
    int32_t tailBaseOrder;  // log2 of the transform length the tail serves
    // Bytes of the TwiddleTable of order m (m <= directLimit).
    intptr_t (*twiddleBytes)(int32_t m);
    // Fills the TwiddleTable of order m from its sine table.
    void (*fillTwiddle)(FloatComplex* table, const float* sine, int32_t m);
};
ZEB_INTERNAL extern const TierTables kTier0Tables;
// Defined with the SIMD tables.
ZEB_INTERNAL extern const TierTables kTier4Tables;
ZEB_INTERNAL extern const TierTables kTier5Tables;

// Tier-0 TwiddleTable: records j = 0..q of w^j, w^(2j), w^(3j).
ZEB_INTERNAL intptr_t tier0TwiddleBytes(int32_t m);
ZEB_INTERNAL void fillTier0Twiddle(FloatComplex* table, const float* sine, int32_t m);
// LargeTwiddleTable: w^i for i < q, then the tier's tail (if any).
ZEB_INTERNAL intptr_t largeTwiddleEntries(const TierTables& tables, int32_t m);
ZEB_INTERNAL void fillLargeTwiddle(const TierTables& tables, FloatComplex* table,
                                   const float* sine, int32_t m);
// SplitTwiddleTable: records j = 1..q-1 of w^j, w^(3j) at positions j-1.
ZEB_INTERNAL intptr_t splitTwiddleBytes(int32_t m);
ZEB_INTERNAL void fillSplitTwiddle(FloatComplex* table, const float* sine, int32_t m);
// BitRevTable: q+1 entries (1 for m < 2), see fillBitRev.
ZEB_INTERNAL intptr_t bitRevEntries(int32_t m);
// The swap pairs (4i, 4rev(i)) for i < rev(i) from the front, a 0, the
// self-reversed 4i from the back (highest position first), a final 0. The
// entries are float offsets.
ZEB_INTERNAL void fillBitRev(int32_t* table, int32_t m);

// Find or build, for the calling thread and order m (null outside 0..31 or
// when memory runs out; nothing half-built is left in a slot). Above the
// tier's direct limit the TwiddleTable of the limit order is built first and
// the LargeTwiddleTable of m is returned.
ZEB_INTERNAL FloatComplex* findOrBuildTwiddle(ThreadContext* context, const TierTables& tables,
                                              int32_t m);
ZEB_INTERNAL FloatComplex* findOrBuildLargeTwiddle(ThreadContext* context,
                                                   const TierTables& tables, int32_t m);
// Tier 0 only; above order 10 the order-10 SplitTwiddleTable comes first and
// the (shared) LargeTwiddleTable of m is returned.
ZEB_INTERNAL FloatComplex* findOrBuildSplitTwiddle(ThreadContext* context, int32_t m);
ZEB_INTERNAL int32_t* findOrBuildBitRev(ThreadContext* context, int32_t m);

// The TwiddleTable family of m: its TwiddleTable and, above the direct limit,
// its LargeTwiddleTable and the limit order's TwiddleTable.
ZEB_INTERNAL void releaseTwiddleFamily(ThreadContext* context, const TierTables& tables, int32_t m);
// The same with the SplitTwiddleTable slots (the LargeTwiddleTable slot is shared).
ZEB_INTERNAL void releaseSplitFamily(ThreadContext* context, int32_t m);
ZEB_INTERNAL void releaseBitRev(ThreadContext* context, int32_t m);
// Every cached table of every order and kind; the work buffers are kept.
ZEB_INTERNAL void releaseAllTables(ThreadContext* context);

// The buffer of `slot` (0..3) with at least `count` FloatComplex, replacing a
// smaller one; null (slot left empty) when count <= 0, the slot is out of
// range or the allocation fails.
ZEB_INTERNAL FloatComplex* getWorkBuffer(ThreadContext* context, int32_t count, int32_t slot);
ZEB_INTERNAL void releaseWorkBuffer(ThreadContext* context, int32_t slot);

// Tier-0 bit-reversal permutation of n = 2^m elements in place (n < 4: none),
// moving 32-bit words.
ZEB_INTERNAL void bitRevPermuteTier0(FloatComplex* samps, intptr_t n, const int32_t* bitRev);

}  // namespace zeb::fft
