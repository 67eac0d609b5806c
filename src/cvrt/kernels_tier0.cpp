// The generic converter: one element at a time, the range decided before
// rounding by exact comparisons of the widened double with double
// thresholds, the rounding done with integer work on the double's bits.
// Nothing here reads or writes the x87 control word, and no arithmetic
// result depends on it, so neither the caller's rounding mode nor its
// precision can matter; no C float-to-integer cast appears (the compiler
// would switch the control word for it).
#include <string.h>

#include <limits>
#include <type_traits>

#include "context.h"
#include "cvrt/kernels.h"

namespace zeb::tier0 {

namespace {

enum class Rounding { Nearest, Zero, Down, Up };

struct RangeBounds {
    double lo;
    double hi;
};

// The range of one destination integer type; Calc holds its values during
// rounding (an unsigned 32-bit result needs the whole unsigned range).
template <typename T>
struct IntRange {
    using Int = T;
    static constexpr bool isUnsigned = std::is_unsigned_v<T>;
    using Calc = std::conditional_t<isUnsigned, uint32_t, int32_t>;
    static constexpr Int lowest = std::numeric_limits<T>::min(), highest = std::numeric_limits<T>::max();
    static constexpr double min = lowest, max = highest;
};

// The exact real thresholds of the in-range interval: every one of them is a
// double, the 32-bit limits included.
template <typename Int, Rounding mode>
constexpr RangeBounds cvrtRangeBounds() {
    using R = IntRange<Int>;
    switch (mode) {
        case Rounding::Nearest: return {R::min - 0.5, R::max + 0.5};
        case Rounding::Zero: return {R::min - 1.0, R::max + 1.0};
        case Rounding::Down: return {R::min, R::max + 1.0};
        case Rounding::Up: return {R::min - 1.0, R::max};
    }
    return {0.0, 0.0};
}

// Written so that a NaN, which compares false with everything, is high: it
// then saturates to MAX and is reported, as it is in the SSE tiers.
template <Rounding mode>
inline bool isLow(double x, double lo) {
    return (mode == Rounding::Zero || mode == Rounding::Up) ? x <= lo : x < lo;
}
template <Rounding mode>
inline bool isHigh(double x, double hi) {
    return mode == Rounding::Up ? !(x <= hi) : !(x < hi);
}

// The magnitude of v (|v| < 2^32) split at the binary point, from the bits
// of the double: the integer part T and how the dropped fraction compares
// with one half.
struct SplitMagnitude {
    uint32_t whole;
    bool fraction;  // a nonzero fractional part
    int half;       // the fractional part against 1/2: -1, 0 or +1
};

inline SplitMagnitude splitMagnitude(double v) {
    uint64_t b;
    memcpy(&b, &v, sizeof b);
    const uint32_t high = static_cast<uint32_t>(b >> 32);
    const uint32_t low = static_cast<uint32_t>(b);
    const uint32_t e = (high >> 20) & 0x7FF;
    const bool significand = ((high & 0xFFFFF) | low) != 0;
    if (e <= 1022) {
        // |v| < 1: T(v) = 0, and the fraction is |v| itself.
        const bool nonzero = e != 0 || significand;
        return {0, nonzero, e == 1022 ? (significand ? 1 : 0) : -1};
    }
    // Bit 31 the implicit 1, bits 30..0 the top 31 stored significand bits.
    const uint32_t m = (high << 11) | (low >> 21) | 0x80000000u;
    const uint32_t shift = 1054 - e;
    const uint32_t rest = shift == 0 ? 0 : m << (32 - shift);  // the fraction, 1/2 at bit 31
    const bool sticky = (low & 0x1FFFFF) != 0;                  // fraction bits below those
    const int half = rest > 0x80000000u ? 1 : rest < 0x80000000u ? -1 : sticky ? 1 : 0;
    return {m >> shift, rest != 0 || sticky, half};
}

// R for an in-range x: the truncation T of x from its bits, then the mode's
// correction decided on the dropped fraction. The decisions are made on the
// bits rather than with x +- 0.5 and t - x in floating point: those are exact
// at 53 or 64 bits of x87 precision only, and a host may run at 24.
template <typename Int, Rounding mode>
inline Int roundInRange(double x) {
    using Calc = typename IntRange<Int>::Calc;
    const SplitMagnitude s = splitMagnitude(x);
    // The sign test sends -0.0 down the non-negative path (either gives 0).
    const bool negative = x < 0.0;
    uint32_t mag = s.whole;
    switch (mode) {
        case Rounding::Nearest:
            // Ties go to the even neighbour. For an unsigned destination the
            // negative in-range values (-0.5 <= x < 0) all round to 0 here.
            if (s.half > 0 || (s.half == 0 && (mag & 1))) ++mag;
            break;
        case Rounding::Zero: break;
        case Rounding::Down:
            if (negative && s.fraction) ++mag;
            break;
        case Rounding::Up:
            if (!negative && s.fraction) ++mag;
            break;
    }
    return static_cast<Int>(static_cast<Calc>(negative ? 0u - mag : mag));
}

template <typename Int>
inline void storeElement(void* dst, int32_t k, Int value) {
    memcpy(static_cast<unsigned char*>(dst) + static_cast<intptr_t>(k) * sizeof(Int), &value,
           sizeof value);
}

// The limit is stored before the report, so a handler that ends the process
// leaves the offending element saturated.
template <typename Int>
void outOfRange(void* dst, int32_t k, bool low, int32_t flags) {
    if (flags & CVRT_SATURATE)
        storeElement<Int>(dst, k, low ? IntRange<Int>::lowest : IntRange<Int>::highest);
    if (flags & CVRT_REPORT_OVERFLOW)
        ZEB_REPORT(StatusBadArgument, kCvrtFuncName,
                   low && IntRange<Int>::isUnsigned ? kCvrtNegativeText : kCvrtExceedsText,
                   kCvrtSourceUnit);
}

// One loop per destination type and rounding mode; only the saturate and
// report bits are still tested, and only for out-of-range elements.
template <typename Int, Rounding mode>
void convertLoop(const float* src, void* dst, int32_t len, int32_t flags) {
    constexpr RangeBounds bounds = cvrtRangeBounds<Int, mode>();
    for (int32_t k = 0; k < len; ++k) {
        float f;
        memcpy(&f, src + k, sizeof f);
        const double x = f;
        if (IntRange<Int>::isUnsigned) {
            if (isLow<mode>(x, bounds.lo)) {
                outOfRange<Int>(dst, k, true, flags);
                continue;
            }
            if (isHigh<mode>(x, bounds.hi)) {
                outOfRange<Int>(dst, k, false, flags);
                continue;
            }
        } else if (x < 0.0) {
            if (isLow<mode>(x, bounds.lo)) {
                outOfRange<Int>(dst, k, true, flags);
                continue;
            }
        } else if (isHigh<mode>(x, bounds.hi)) {
            outOfRange<Int>(dst, k, false, flags);
            continue;
        }
        storeElement<Int>(dst, k, roundInRange<Int, mode>(x));
    }
}

using Loop = void (*)(const float*, void*, int32_t, int32_t);

template <typename Int>
Loop selectMode(int32_t flags) {
    if (flags & CVRT_ROUND_NEAREST) return convertLoop<Int, Rounding::Nearest>;
    if (flags & CVRT_ROUND_ZERO) return convertLoop<Int, Rounding::Zero>;
    if (flags & CVRT_ROUND_DOWN) return convertLoop<Int, Rounding::Down>;
    return convertLoop<Int, Rounding::Up>;
}

}  // namespace

void floatToIntKernel(const float* src, void* dst, int32_t len, int32_t intBits,
                        int32_t flags) {
    const bool isUnsigned = (flags & CVRT_UNSIGNED) != 0;
    Loop loop;
    switch (intBits) {
        case 8: loop = isUnsigned ? selectMode<uint8_t>(flags) : selectMode<int8_t>(flags); break;
        case 16: loop = isUnsigned ? selectMode<uint16_t>(flags) : selectMode<int16_t>(flags); break;
        default: loop = isUnsigned ? selectMode<uint32_t>(flags) : selectMode<int32_t>(flags); break;
    }
    loop(src, dst, len, flags);
}

}  // namespace zeb::tier0
