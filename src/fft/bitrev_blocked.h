// The bit-reversal permutation of long transforms in cache-sized blocks.
//
// The BitRevTable walks the swaps in order of the middle bits with one bit at
// each end, so every swap touches four cache lines of which it uses eight
// bytes each; above the first-level cache that costs a miss per element. The
// swaps are disjoint, so any order of them gives the same array. Here an
// index of m bits is split into a top field a and a bottom field c of kEndBits
// bits each and a middle part j; x[a|j|c] pairs with x[rev(c)|rev(j)|rev(a)].
// For each middle pair j <= rev(j) the 2^kEndBits rows of both ends (one cache
// line each) are swapped as a bit-reversed transpose, so every line is loaded
// once for the whole permutation. The elements moved and the way each one is
// moved are those of the table's walk; self-reversed elements stay untouched.
#pragma once

#include <stdint.h>

#include "zeb.h"

namespace zeb::fft {
// Each tier compiles its own copy with its own instruction set.
namespace {

// Eight elements of 8 bytes: one 64-byte line a row.
constexpr int32_t kBitRevEndBits = 3;
// From this order on the blocked walk beats the table's (below it the data
// fits the first-level cache and the table's walk is cheaper).
constexpr int32_t kBitRevBlockedMinOrder = 13;

// The walk both forms share: for each middle part j with j <= rev(j),
// visit(src, dst, diagonal, rowOffset, revRowOffset) with src and dst the
// blocks of j and rev(j), diagonal when they are one block, rowOffset[a] =
// a * rowStride and revRowOffset[c] = rev(c) * rowStride.
constexpr intptr_t kBitRevRows[1 << kBitRevEndBits] = {0, 4, 2, 6, 1, 5, 3, 7};  // rev over the end bits

template <typename Visit>
inline void forEachBlockPair(FloatComplex* x, int32_t m, Visit visit) {
    constexpr int32_t kB = kBitRevEndBits;
    constexpr intptr_t kRows = static_cast<intptr_t>(1) << kB;
    static_assert(kB == 3, "the row reversal is written for three end bits");
    const int32_t r = m - 2 * kB;  // middle bits, r >= 0
    const intptr_t q = static_cast<intptr_t>(1) << r;
    const intptr_t rowStride = static_cast<intptr_t>(1) << (m - kB);
    intptr_t rowOffset[kRows];     // a * rowStride
    intptr_t revRowOffset[kRows];  // rev(c) * rowStride
    for (intptr_t a = 0; a < kRows; ++a) {
        rowOffset[a] = a * rowStride;
        revRowOffset[a] = kBitRevRows[a] * rowStride;
    }
    intptr_t reversed = 0;  // rev(j) over r bits
    for (intptr_t j = 0; j < q; ++j) {
        if (j != 0) {
            intptr_t e = q >> 1;
            while (e != 0 && e <= reversed) {
                reversed -= e;
                e >>= 1;
            }
            reversed += e;
        }
        if (j > reversed) continue;
        visit(x + (j << kB), x + (reversed << kB), j == reversed, rowOffset, revRowOffset);
    }
}

// swap(a, b) exchanges the elements at a and b.
template <typename Swap>
inline void bitRevSwapsBlocked(FloatComplex* x, int32_t m, Swap swap) {
    forEachBlockPair(x, m, [&](FloatComplex* src, FloatComplex* dst, bool diagonal, const intptr_t* rowOffset,
                               const intptr_t* revRowOffset) {
        constexpr intptr_t kRows = static_cast<intptr_t>(1) << kBitRevEndBits;
        if (!diagonal) {
            for (intptr_t a = 0; a < kRows; ++a) {
                FloatComplex* s = src + rowOffset[a];
                FloatComplex* d = dst + kBitRevRows[a];
                for (intptr_t c = 0; c < kRows; ++c) swap(s + c, d + revRowOffset[c]);
            }
        } else {
            // Both ends within one block: each pair once, self-reversed
            // elements (a = rev(c)) not at all.
            for (intptr_t a = 0; a < kRows; ++a) {
                FloatComplex* s = src + rowOffset[a];
                FloatComplex* d = dst + kBitRevRows[a];
                for (intptr_t c = 0; c < kRows; ++c)
                    if (a < kBitRevRows[c]) swap(s + c, d + revRowOffset[c]);
            }
        }
    });
}

// The same walk with the elements taken two by two: swap(s0, s1, d0, d1)
// exchanges the 2x2 blocks of pairs at s0/s1 and d0/d1, transposed (s0[0]
// with d0[0], s0[1] with d1[0], s1[0] with d0[1], s1[1] with d1[1]). Rows a
// and a+4 and columns c and c+1 (c even) of the top and bottom fields form
// such a block, since rev(a+4) = rev(a)+1 and rev(c+1) = rev(c)+4. A block
// that is its own partner (a = rev(c) in a self-reversed middle part) is
// transposed in place, rewriting its two self-reversed elements unchanged.
template <typename Swap2x2>
inline void bitRevSwapsBlockedPairs(FloatComplex* x, int32_t m, Swap2x2 swap) {
    forEachBlockPair(x, m, [&](FloatComplex* src, FloatComplex* dst, bool diagonal, const intptr_t* rowOffset,
                               const intptr_t* revRowOffset) {
        constexpr intptr_t kRows = static_cast<intptr_t>(1) << kBitRevEndBits;
        // The rows are 2^m bytes apart, so all addresses of one column agree
        // in their low 12 bits, and a load that follows a store to the same
        // column of another row waits for it (4K aliasing). The blocks are
        // therefore taken along diagonals: consecutive ones differ in both
        // the row pair a and the column pair c.
        for (intptr_t round = 0; round < kRows / 2; ++round) {
            for (intptr_t a = 0; a < kRows / 2; ++a) {
                const intptr_t c = 2 * ((a + round) & (kRows / 2 - 1));
                if (diagonal && a > kBitRevRows[c]) continue;
                FloatComplex* d = dst + kBitRevRows[a];
                swap(src + rowOffset[a] + c, src + rowOffset[a + kRows / 2] + c, d + revRowOffset[c],
                     d + revRowOffset[c + 1]);
            }
        }
    });
}

}  // namespace
}  // namespace zeb::fft
