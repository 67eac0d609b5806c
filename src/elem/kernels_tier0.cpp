// Generic kernels of the base-10 logarithm and the exponential: x87 and
// integer code only, at the caller's x87 precision.
#include "elem/kernels.h"
#include "elem/x87.h"

namespace zeb::tier0 {

namespace {

constexpr uint32_t kNaNBits = 0xFFC00000u;
constexpr uint32_t kMinusInfBits = 0xFF800000u;
constexpr uint32_t kPlusInfBits = 0x7F800000u;
constexpr uint32_t kPlusZeroBits = 0x00000000u;

constexpr double fromDoubleBits(uint64_t b) { return __builtin_bit_cast(double, b); }

// The polynomial of ln m = s * (c0 + z*(c1 + z*(c2 + z*(c3 + z*c4)))), z = s^2,
// s = (m - 1)/(m + 1), with m in [sqrt(2)/2, sqrt(2)).
constexpr double kC0 = fromDoubleBits(0x4000000000019B04ull);
constexpr double kC1 = fromDoubleBits(0x3FE55555445D42DEull);
constexpr double kC2 = fromDoubleBits(0x3FD999B2AE0468DAull);
constexpr double kC3 = fromDoubleBits(0x3FD2419937997E52ull);
constexpr double kC4 = fromDoubleBits(0x3FCE6A7B4AE55BAEull);
constexpr double kLn2 = fromDoubleBits(0x3FE62E42FEFA39EFull);
constexpr double kLog10E = fromDoubleBits(0x3FDBCB7B1526E50Eull);
// High word of m = 0.5 .. 1 below which m is doubled into [1, sqrt(2)).
constexpr uint32_t kSqrtHalfHighWord = 0x3FE6A09Eu;
constexpr double kMinNormalFloat = 1.1754943508222875e-38;

// One element of a group after range reduction. A classified element
// carries the harmless m = 1, k = 0 and the result it gets instead.
struct Reduced {
    double m;
    int32_t k;
    bool special;
    uint32_t specialBits = 0;
};

struct Group {
    Reduced e[4];
};

inline void reduce(const float* p, Reduced& r) {
    const uint32_t floatBits = floatBitsOf(p);
    // The widening is exact; positive subnormal floats become normal doubles.
    const double wide = static_cast<double>(*p);
    uint64_t wideBits;
    memcpy(&wideBits, &wide, sizeof wideBits);
    const uint32_t high = static_cast<uint32_t>(wideBits >> 32);
    const uint32_t biased = (high >> 20) & 0x7FFu;
    r.m = 1.0;
    r.k = 0;
    r.special = true;
    if (high & 0x80000000u) {
        r.specialBits = kNaNBits;  // negative values, -0 and NaN with the sign bit
    } else if (wideBits == 0) {
        r.specialBits = kMinusInfBits;
    } else if (biased == 0x7FFu) {
        // +inf stays; a NaN comes back quiet.
        r.specialBits = floatBits == kPlusInfBits ? floatBits : floatBits | 0x00400000u;
    } else {
        r.special = false;
        uint32_t mHigh = (high & 0x000FFFFFu) | 0x3FE00000u;
        r.k = static_cast<int32_t>(biased) - 1022;
        if (mHigh < kSqrtHalfHighWord) {
            mHigh += 0x00100000u;
            r.k -= 1;
        }
        const uint64_t mBits = (static_cast<uint64_t>(mHigh) << 32) | (wideBits & 0xFFFFFFFFull);
        memcpy(&r.m, &mBits, sizeof r.m);
    }
}

inline void reduceGroup(const float* p, Group& g) {
    reduce(p + 0, g.e[0]);
    reduce(p + 1, g.e[1]);
    reduce(p + 2, g.e[2]);
    reduce(p + 3, g.e[3]);
}

inline long double logOfReduced(const Reduced& r, long double reciprocal) {
    const long double s = (static_cast<long double>(r.m) - 1.0L) * reciprocal;
    const long double z = s * s;
    const long double poly =
        kC0 + z * (kC1 + z * (kC2 + z * (kC3 + z * static_cast<long double>(kC4))));
    const long double lnM = s * poly;
    return (static_cast<long double>(r.k) * kLn2 + lnM) * kLog10E;
}

inline void storeResult(float* p, const Reduced& r, long double value) {
    if (r.special)
        storeFloatBits(p, r.specialBits);
    else
        *p = static_cast<float>(value);
}

// One division serves the four elements: 1/t_i = (1/P) * (product of the
// other three t), P = t0*t1*t2*t3.
inline void evaluateGroup(const Group& g, float* p) {
    const long double t0 = g.e[0].m + 1.0L, t1 = g.e[1].m + 1.0L;
    const long double t2 = g.e[2].m + 1.0L, t3 = g.e[3].m + 1.0L;
    const long double t01 = t0 * t1, t23 = t2 * t3;
    const long double reciprocal = 1.0L / (t01 * t23);
    const long double r01 = reciprocal * t23, r23 = reciprocal * t01;
    storeResult(p + 0, g.e[0], logOfReduced(g.e[0], r01 * t1));
    storeResult(p + 1, g.e[1], logOfReduced(g.e[1], r01 * t0));
    storeResult(p + 2, g.e[2], logOfReduced(g.e[2], r23 * t3));
    storeResult(p + 3, g.e[3], logOfReduced(g.e[3], r23 * t2));
}

// The x87 logarithm for short vectors and the tail. Below the smallest normal
// float (+-0 and the positive subnormals) the result is -inf; negative values
// go through fyl2x anyway and come out as its invalid-operation NaN.
inline void log10Element(float* p) {
    const long double x = *p;
    if (!(x < 0.0L) && x < static_cast<long double>(kMinNormalFloat))
        storeFloatBits(p, kMinusInfBits);
    else
        *p = static_cast<float>(x87Yl2x(x87Lg2(), x));
}

}  // namespace

void log10Kernel(float* vec, int32_t n) {
    const int32_t grouped = n >= 4 ? n & ~3 : 0;
    if (grouped > 0) {
        // Software pipeline: the next group is loaded and reduced while the
        // current one's polynomial runs. Only whole groups are looked ahead.
        Group current, next;
        reduceGroup(vec, current);
        for (int32_t i = 0; i < grouped; i += 4) {
            const bool more = i + 4 < grouped;
            if (more) reduceGroup(vec + i + 4, next);
            evaluateGroup(current, vec + i);
            if (more) current = next;
        }
    }
    for (int32_t i = grouped; i < n; ++i) log10Element(vec + i);
}

void expKernel(float* vec, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t b = floatBitsOf(vec + i);
        if (b == 0xFF800000u)
            storeFloatBits(vec + i, kPlusZeroBits);
        else if (b == kPlusInfBits)
            storeFloatBits(vec + i, kPlusInfBits);
        else if ((b & 0x7FFFFFFFu) > kPlusInfBits)
            storeFloatBits(vec + i, kPlusZeroBits);  // NaN of either sign
        else
            x87Exp(vec + i);
    }
}

}  // namespace zeb::tier0
