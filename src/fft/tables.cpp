// Sine quarter waves and the twiddle tables built from them.
#include <stdint.h>

#include "fft/fft_internal.h"
#include "memory.h"
#include "x87_ops.h"

namespace zeb::fft {

namespace {

// The double nearest 2*pi.
constexpr double kTwoPi = 6.283185307179586;

// The sine table's values must not depend on the caller: its rounding and
// precision settings are replaced for the build by round-to-nearest at full
// extended precision (the exception masks stay the caller's), and its
// control word is put back exactly afterwards.
class TableBuildPrecision {
  public:
    TableBuildPrecision() {
        __asm__ volatile("fnstcw %0" : "=m"(callerWord_));
        // Bits 8-9 select the precision and bits 10-11 the rounding: clearing all four and setting
        // 0x0300 gives 64-bit mantissas and round-to-nearest. A caller's 0x027F becomes 0x037F,
        // with its mask bits unchanged.
        const uint16_t buildWord = static_cast<uint16_t>((callerWord_ & ~0x0F00u) | 0x0300u);
        __asm__ volatile("fldcw %0" : : "m"(buildWord) : "memory");
    }
    ~TableBuildPrecision() { __asm__ volatile("fldcw %0" : : "m"(callerWord_) : "memory"); }
    TableBuildPrecision(const TableBuildPrecision&) = delete;
    TableBuildPrecision& operator=(const TableBuildPrecision&) = delete;

  private:
    uint16_t callerWord_;
};

}  // namespace

intptr_t fftLength(int32_t m) {
    // With a 64-bit intptr_t the largest order is 62; a shift by 63 would reach the sign bit.
    if (m < 0 || m >= static_cast<int32_t>(sizeof(intptr_t) * 8 - 1)) return -1;
    return static_cast<intptr_t>(1) << m;
}

intptr_t quarterLength(int32_t m) {
    if (m < 2) return m < 0 ? -1 : 0;
    if (m - 2 >= static_cast<int32_t>(sizeof(intptr_t) * 8 - 1)) return -1;
    return static_cast<intptr_t>(1) << (m - 2);
}

intptr_t tableBytes(intptr_t count, intptr_t elementSize, intptr_t extraBytes) {
    intptr_t bytes;
    // A count of -1 from a failed size helper comes out as -1 again, so callers can nest the calls
    // without a test in between.
    if (count < 0 || elementSize < 0 || extraBytes < 0) return -1;
    if (__builtin_mul_overflow(count, elementSize, &bytes)) return -1;
    if (__builtin_add_overflow(bytes, extraBytes, &bytes)) return -1;
    return bytes;
}

float* buildSineTable(int32_t m) {
    const intptr_t n = fftLength(m);
    const intptr_t q = quarterLength(m);
    if (n < 0 || q < 0) return nullptr;
    auto* sine = static_cast<float*>(alignedMalloc(tableBytes(q + 1, sizeof(float))));
    if (sine == nullptr) return nullptr;
    // d = 2pi/n exactly, by the exponent alone: no arithmetic that the
    // caller's precision could round.
    const double d = __builtin_bit_cast(
        double, __builtin_bit_cast(uint64_t, kTwoPi) - (static_cast<uint64_t>(m) << 52));
    const TableBuildPrecision precision;
    // The sine branch is accurate up to pi/4, the cosine branch above it.
    const intptr_t eighth = n / 8;
    // Stores sin(2*pi*i/n) for i = 0..q, both ends included. For n = 16, q is 4 and eighth is 2,
    // so i = 3 is taken as cos(1 * d), and neither branch sees an angle above pi/4.
    for (intptr_t i = 0; i <= q; ++i) {
        if (i <= eighth)
            sine[i] = static_cast<float>(x87SinOfProduct(static_cast<long double>(i), d));
        else
            sine[i] = static_cast<float>(x87CosOfProduct(static_cast<long double>(q - i), d));
    }
    return sine;
}

// Returns cos(a) - i*sin(a) for a = 2*pi*k/n by folding k into the quarter wave that is stored.
// For n = 16, k = 5 gives {-sine[1], -sine[3]}. k must lie in 0..3q; beyond that the index 3 * q -
// k turns negative.
FloatComplex twiddleFromSine(const float* sine, int32_t m, intptr_t k) {
    const intptr_t n = fftLength(m);
    const intptr_t q = quarterLength(m);
    if (k <= q) return FloatComplex{sine[q - k], -sine[k]};
    if (k <= n / 2) return FloatComplex{-sine[k - q], -sine[n / 2 - k]};
    return FloatComplex{-sine[3 * q - k], sine[k - n / 2]};
}

// ---- Tier-0 TwiddleTable ------------------------------------------------------

intptr_t tier0TwiddleBytes(int32_t m) {
    const intptr_t n = fftLength(m);
    if (n < 0) return -1;
    // fillTier0Twiddle writes 3 * (q + 1) entries. For n = 4 that is 6 of the 8 allocated; for n =
    // 1 or 2 the mask leaves 0, and the 32 extra bytes alone hold the 3 entries written.
    return tableBytes(n & ~static_cast<intptr_t>(3), sizeof(FloatComplex), 32);
}

void fillTier0Twiddle(FloatComplex* table, const float* sine, int32_t m) {
    const intptr_t q = quarterLength(m);
    for (intptr_t j = 0; j <= q; ++j) {
        table[3 * j + 0] = twiddleFromSine(sine, m, j);
        table[3 * j + 1] = twiddleFromSine(sine, m, 2 * j);
        table[3 * j + 2] = twiddleFromSine(sine, m, 3 * j);
    }
}

const TierTables kTier0Tables = {10, 15, 4096, 14, tier0TwiddleBytes, fillTier0Twiddle};

// ---- LargeTwiddleTable --------------------------------------------------------

intptr_t largeTwiddleEntries(const TierTables& tables, int32_t m) {
    const intptr_t q = quarterLength(m);
    if (q < 0) return -1;
    const intptr_t tail = m >= tables.tailMinOrder ? tables.tailEntries : 0;
    intptr_t entries;
    if (__builtin_add_overflow(q, tail, &entries)) return -1;
    return entries;
}

void fillLargeTwiddle(const TierTables& tables, FloatComplex* table, const float* sine, int32_t m) {
    const intptr_t q = quarterLength(m);
    for (intptr_t i = 0; i < q; ++i) table[i] = twiddleFromSine(sine, m, i);
    if (m < tables.tailMinOrder) return;
    // n is stride * 2^tailBaseOrder, so tail entry t is the same angle, t / 2^tailBaseOrder of a
    // turn, whatever m is. The shift needs m to be at least tailBaseOrder.
    const intptr_t stride = static_cast<intptr_t>(1) << (m - tables.tailBaseOrder);
    FloatComplex* tail = table + q;
    for (intptr_t t = 0; t < tables.tailEntries; ++t) tail[t] = twiddleFromSine(sine, m, t * stride);
}

// ---- SplitTwiddleTable ----------------------------------------------------------

intptr_t splitTwiddleBytes(int32_t m) {
    const intptr_t n = fftLength(m);
    if (n < 0) return -1;
    return tableBytes(n / 2 + (n & 1), sizeof(FloatComplex));
}

void fillSplitTwiddle(FloatComplex* table, const float* sine, int32_t m) {
    const intptr_t q = quarterLength(m);
    // j = 0 is left out since both its factors are 1, which moves the pairs down by one. For n =
    // 16, j = 1..3 fills 6 of the 8 entries allocated; for m below 3 nothing is written.
    for (intptr_t j = 1; j < q; ++j) {
        table[2 * (j - 1) + 0] = twiddleFromSine(sine, m, j);
        table[2 * (j - 1) + 1] = twiddleFromSine(sine, m, 3 * j);
    }
}

}  // namespace zeb::fft
