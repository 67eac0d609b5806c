// Bit-exact references of the logarithm and exponential methods of every
// tier, each a second, literal reading of the method's steps: the x87 steps
// on the x87 (at the precision control in force), the SSE steps one SSE
// instruction at a time, with the processor's own reciprocal estimate.
//
// A reference maps a whole vector of input bits to the expected output bits.
// Where the method leaves the result open (the SSE loop's positive
// subnormals, the payload of a NaN) the expectation says so instead of
// giving bits.
#pragma once

#include <stdint.h>

#include <vector>

#include "sse_reference.h"
#include "x87_reference.h"

namespace elemref {

namespace x87 = zebtest::x87;
namespace sse = zebtest::sse;

enum class Kind {
    Bits,       // exactly these bits
    QuietNaN,   // any NaN with the quiet bit set
    Unchecked,  // the method leaves the value open
};

struct Expected {
    Kind kind;
    uint32_t bits;
};

inline Expected exactly(uint32_t b) { return {Kind::Bits, b}; }
inline Expected quietNaN() { return {Kind::QuietNaN, 0}; }

inline bool matches(const Expected& e, uint32_t got) {
    switch (e.kind) {
        case Kind::Bits: return got == e.bits;
        case Kind::QuietNaN: return (got & 0x7FC00000u) == 0x7FC00000u;
        case Kind::Unchecked: return true;
    }
    return false;
}

constexpr uint32_t kNaN = 0xFFC00000u;
constexpr uint32_t kMinusInf = 0xFF800000u;
constexpr uint32_t kPlusInf = 0x7F800000u;

inline bool isNaN(uint32_t b) { return (b & 0x7FFFFFFFu) > 0x7F800000u; }
inline long double fromDoubleBits(uint64_t b) { return x87::loadDouble(b); }

// ---- Base-10 logarithm, tier 0 ------------------------------------------------

// Double constants of the generic polynomial.
constexpr uint64_t kT0C0 = 0x4000000000019B04ull, kT0C1 = 0x3FE55555445D42DEull,
                   kT0C2 = 0x3FD999B2AE0468DAull, kT0C3 = 0x3FD2419937997E52ull,
                   kT0C4 = 0x3FCE6A7B4AE55BAEull, kT0Ln2 = 0x3FE62E42FEFA39EFull,
                   kT0Log10E = 0x3FDBCB7B1526E50Eull;
// m is doubled when the high word of m in [0.5, 1) is below this.
constexpr uint32_t kT0Threshold = 0x3FE6A09Eu;

// The reduction of one group element, from the double it widens to.
struct GenericReduced {
    bool classified;
    Expected special;
    uint64_t mBits;  // m in [sqrt(2)/2, sqrt(2)) as a double
    int32_t k;
};

inline GenericReduced genericReduce(uint32_t xb) {
    // A classified element carries m = 1 (t = 2, a factor that leaves the
    // group's products exact).
    GenericReduced r{true, {}, 0x3FF0000000000000ull, 0};
    if (isNaN(xb)) {  // a NaN keeps its sign through the widening
        r.special = (xb >> 31) ? exactly(kNaN) : quietNaN();
        return r;
    }
    // The widening: an x87 load of the float and a store as double, exact
    // for every other value (subnormal floats become normal doubles).
    const uint64_t wide = x87::storeDouble(x87::loadSingle(xb));
    const uint32_t high = static_cast<uint32_t>(wide >> 32);
    const uint32_t low = static_cast<uint32_t>(wide);
    const uint32_t exponent = (high >> 20) & 0x7FF;
    if (high >> 31) {
        r.special = exactly(kNaN);
    } else if (high == 0 && low == 0) {
        r.special = exactly(kMinusInf);
    } else if (exponent == 0x7FF) {
        r.special = exactly(kPlusInf);
    } else {
        r.classified = false;
        uint32_t mHigh = 0x3FE00000u | (high & 0x000FFFFFu);
        r.k = static_cast<int32_t>(exponent) - 1022;
        if (mHigh < kT0Threshold) {
            mHigh += 0x00100000u;  // m doubled
            r.k -= 1;
        }
        r.mBits = (static_cast<uint64_t>(mHigh) << 32) | low;
    }
    return r;
}

// The generic four-element method on x[0..3].
inline void genericGroup(const uint32_t* x, Expected* out) {
    GenericReduced e[4];
    long double t[4];
    for (int i = 0; i < 4; ++i) {
        e[i] = genericReduce(x[i]);
        t[i] = fromDoubleBits(e[i].mBits) + 1.0L;
    }
    // One division for the group: P = (t0 t1)(t2 t3); 1/t_i is 1/P times
    // the product of the other pair, times the partner in its own pair.
    const long double pair01 = t[0] * t[1];
    const long double pair23 = t[2] * t[3];
    const long double product = pair01 * pair23;
    const long double inverseProduct = 1.0L / product;
    const long double without01 = inverseProduct * pair23;
    const long double without23 = inverseProduct * pair01;
    const long double inverse[4] = {without01 * t[1], without01 * t[0], without23 * t[3], without23 * t[2]};
    for (int i = 0; i < 4; ++i) {
        if (e[i].classified) {
            out[i] = e[i].special;
            continue;
        }
        const long double m = fromDoubleBits(e[i].mBits);
        const long double s = (m - 1.0L) * inverse[i];
        const long double z = s * s;
        long double poly = fromDoubleBits(kT0C4);
        poly = fromDoubleBits(kT0C3) + z * poly;
        poly = fromDoubleBits(kT0C2) + z * poly;
        poly = fromDoubleBits(kT0C1) + z * poly;
        poly = fromDoubleBits(kT0C0) + z * poly;
        const long double lnM = s * poly;
        const long double kLn2 = static_cast<long double>(e[i].k) * fromDoubleBits(kT0Ln2);
        out[i] = exactly(x87::storeSingle((kLn2 + lnM) * fromDoubleBits(kT0Log10E)));
    }
}

// The generic per-element method: log10(2) * log2(x) by fldlg2 and fyl2x,
// -inf from -0 up to the smallest normal float.
inline Expected genericElement(uint32_t xb) {
    const bool negative = (xb >> 31) && (xb & 0x7FFFFFFFu) != 0 && !isNaN(xb);
    if (!negative && !isNaN(xb) && (xb & 0x7FFFFFFFu) < 0x00800000u) return exactly(kMinusInf);
    return exactly(x87::storeSingle(x87::yl2x(x87::ldlg2(), x87::loadSingle(xb))));
}

inline std::vector<Expected> genericLog10(const std::vector<uint32_t>& x) {
    const size_t n = x.size();
    std::vector<Expected> out(n);
    const size_t grouped = n >= 4 ? n & ~size_t{3} : 0;
    for (size_t g = 0; g < grouped; g += 4) genericGroup(&x[g], &out[g]);
    for (size_t i = grouped; i < n; ++i) out[i] = genericElement(x[i]);
    return out;
}

// ---- Base-10 logarithm, tiers 4 and 5 -------------------------------------------

constexpr uint32_t kSseC0 = 0x40000000u, kSseC1 = 0x3F2AAAAAu, kSseC2 = 0x3ECCCD95u,
                   kSseC3 = 0x3E920CCAu, kSseC4 = 0x3E7353DAu, kSseLn2 = 0x3F317218u,
                   kSseLog10E = 0x3EDE5BD9u;
constexpr uint32_t kSseThreshold = 0x3504F2u;
constexpr uint32_t kOneBits = 0x3F800000u, kTwoBits = 0x40000000u;

// One lane of the SSE loop.
inline Expected sseLane(uint32_t xb) {
    if (xb >> 31) return exactly(kNaN);
    if (xb == 0) return exactly(kMinusInf);
    if (xb == kPlusInf) return exactly(kPlusInf);
    if (isNaN(xb)) return quietNaN();
    if (xb < 0x00800000u) return {Kind::Unchecked, 0};  // how a subnormal gets there is open
    const uint32_t significand = xb & 0x007FFFFFu;
    int32_t k = static_cast<int32_t>(xb >> 23) - 126;
    uint32_t m = significand | 0x3F000000u;
    if (significand < kSseThreshold) {
        k -= 1;
        m += 0x00800000u;  // exponent up by one: m in [1, sqrt(2))
    }
    const uint32_t kf = sse::fromInt(k);
    const uint32_t d = sse::sub(m, kOneBits);
    const uint32_t t = sse::add(m, kOneBits);
    uint32_t r = sse::reciprocalEstimate(t);
    r = sse::mul(r, sse::sub(kTwoBits, sse::mul(t, r)));
    const uint32_t s = sse::mul(d, r);
    const uint32_t z = sse::mul(s, s);
    uint32_t poly = sse::add(kSseC3, sse::mul(z, kSseC4));
    poly = sse::add(kSseC2, sse::mul(z, poly));
    poly = sse::add(kSseC1, sse::mul(z, poly));
    poly = sse::add(kSseC0, sse::mul(z, poly));
    return exactly(sse::mul(sse::add(sse::mul(kf, kSseLn2), sse::mul(s, poly)), kSseLog10E));
}

// The SSE tiers' per-element method: ln 2 * log2(x) by fldln2 and fyl2x,
// times the double log10(e); +0 gives -inf directly.
inline Expected sseElement(uint32_t xb) {
    if (xb == 0) return exactly(kMinusInf);
    const long double ln = x87::yl2x(x87::ldln2(), x87::loadSingle(xb));
    return exactly(x87::storeSingle(ln * fromDoubleBits(0x3FDBCB7B1526E50Eull)));
}

inline std::vector<Expected> sseLog10(const std::vector<uint32_t>& x) {
    const size_t n = x.size();
    std::vector<Expected> out(n);
    const size_t perElement = n < 4 ? n : n % 4;  // the first elements; groups run from the end
    for (size_t i = 0; i < perElement; ++i) out[i] = sseElement(x[i]);
    for (size_t i = perElement; i < n; ++i) out[i] = sseLane(x[i]);
    return out;
}

inline std::vector<Expected> log10Reference(int tier, const std::vector<uint32_t>& x) {
    return tier == 0 ? genericLog10(x) : sseLog10(x);
}

// ---- Exponential -------------------------------------------------------------

// The x87 method: 2^f - 1 + 1 scaled by 2^n, n = rndint(x log2(e)).
inline uint32_t x87Exp(uint32_t xb) {
    const long double t = x87::loadSingle(xb) * x87::ldl2e();
    const long double n = x87::rndint(t);
    const long double twoToF = x87::f2xm1(t - n) + 1.0L;
    return x87::storeSingle(x87::scale(twoToF, n));
}

inline std::vector<Expected> genericExp(const std::vector<uint32_t>& x) {
    std::vector<Expected> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const uint32_t b = x[i];
        if (b == kMinusInf || isNaN(b))
            out[i] = exactly(0);
        else if (b == kPlusInf)
            out[i] = exactly(kPlusInf);
        else
            out[i] = exactly(x87Exp(b));
    }
    return out;
}

constexpr uint32_t kTiny = 0x322BCC77u;
constexpr uint32_t kOverflow = 0x42AE3333u;
constexpr uint32_t kUnderflow = 0x42AEAC4Au;
constexpr uint32_t kMagic = 0x4B400000u, kLog2E = 0x3FB8AA3Bu, kNegLn2High = 0xBF318000u,
                   kLn2Low = 0x395E8083u, kTen = 0x41200000u, kTwelve = 0x41400000u,
                   kFifty = 0x42480000u;

// One lane of an SSE group.
inline uint32_t sseExpLane(uint32_t xb) {
    const uint32_t sign = xb & 0x80000000u;
    const uint32_t magic = kMagic | sign;
    const uint32_t shifted = sse::add(sse::mul(xb, kLog2E), magic);
    const uint32_t nf = sse::sub(shifted, magic);
    int32_t n = static_cast<int32_t>(shifted & 0xFFFFu);
    if (sign) n = -n;
    const uint32_t scale = (static_cast<uint32_t>(n) << 23) + kOneBits;
    const uint32_t r = sse::add(sse::add(sse::mul(nf, kNegLn2High), xb), sse::mul(nf, kLn2Low));
    const uint32_t r2Plus10 = sse::add(sse::mul(r, r), kTen);
    const uint32_t even = sse::mul(kTwelve, r2Plus10);
    const uint32_t odd = sse::mul(r, sse::add(r2Plus10, kFifty));
    const uint32_t den = sse::sub(even, odd);
    uint32_t q = sse::reciprocalEstimate(den);
    q = sse::mul(q, sse::sub(kTwoBits, sse::mul(den, q)));
    return sse::mul(sse::mul(sse::add(even, odd), q), scale);
}

// The overflow and underflow screening, then the x87 method.
inline uint32_t sseExpLeftOver(uint32_t xb) {
    if ((xb >> 31) && (xb & 0x7FFFFFFFu) >= kUnderflow) return 0;
    if (static_cast<int32_t>(xb) >= static_cast<int32_t>(kOverflow)) return kPlusInf;
    return x87Exp(xb);
}

// Scanning down from the end: special values are finished on the spot,
// ordinary ones gather into groups of four; what is left when a group would
// start with three or fewer elements below, or a group left unfilled at
// index 0, takes the x87 path.
inline std::vector<Expected> sseExp(const std::vector<uint32_t>& x) {
    const int32_t n = static_cast<int32_t>(x.size());
    std::vector<Expected> out(x.size());
    std::vector<int32_t> group;
    int32_t i = n - 1;
    for (; i >= 0; --i) {
        if (group.empty() && i + 1 <= 3) break;
        const uint32_t b = x[i];
        const uint32_t magnitude = b & 0x7FFFFFFFu;
        if (magnitude <= kTiny) {
            out[i] = exactly(kOneBits);
        } else if ((b >> 31) && magnitude >= kUnderflow) {
            out[i] = exactly(0);
        } else if (static_cast<int32_t>(b) >= static_cast<int32_t>(kOverflow)) {
            out[i] = exactly(kPlusInf);
        } else {
            group.push_back(i);
            if (group.size() == 4) {
                for (int32_t g : group) out[g] = exactly(sseExpLane(x[g]));
                group.clear();
            }
        }
    }
    for (int32_t g : group) out[g] = exactly(sseExpLeftOver(x[g]));
    for (; i >= 0; --i) out[i] = exactly(sseExpLeftOver(x[i]));
    return out;
}

inline std::vector<Expected> expReference(int tier, const std::vector<uint32_t>& x) {
    return tier == 0 ? genericExp(x) : sseExp(x);
}

}  // namespace elemref
