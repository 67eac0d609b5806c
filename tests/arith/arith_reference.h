// References for the fill, copy and arithmetic tests. None of them shares
// code or method with the kernels: bit patterns for the moves, double
// arithmetic for single real operations, and exact integer arithmetic for
// the complex products.
#pragma once

#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "zeb_test.h"

namespace arithtest {

// Deterministic generator (64-bit LCG, high bits out).
class Random {
   public:
    explicit Random(uint64_t seed) : state_(seed * 2862933555777941757ULL + 3037000493ULL) {}
    uint32_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state_ >> 32);
    }
    int range(int lo, int hi) {
        return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1));
    }

   private:
    uint64_t state_;
};

// Bit patterns that a float load through the x87 or an arithmetic move
// would change or lose: signalling and quiet NaNs with payloads, -0, the
// smallest denormal, -inf.
inline const std::vector<uint32_t>& specialPatterns() {
    static const std::vector<uint32_t> patterns = {
        0x7F800001u, 0x7FA5A5A5u, 0xFF812345u, 0x7FC00001u, 0xFFC12345u,
        0x80000000u, 0x00000001u, 0x807FFFFFu, 0xFF800000u, 0x3F800000u};
    return patterns;
}

// A word pattern for element k of a source vector: mostly arbitrary words,
// with the special patterns mixed in.
inline uint32_t sourceWord(size_t k, uint32_t salt) {
    if (k % 5 == 2) return specialPatterns()[(k / 5 + salt) % specialPatterns().size()];
    uint32_t x = static_cast<uint32_t>(k) * 2654435761u + salt * 40503u + 0x9E3779B9u;
    x ^= x >> 15;
    x *= 2246822519u;
    return x ^ (x >> 13);
}

// "0x7fc00001" for diagnostics.
inline std::string hexBits(float x) {
    char text[16];
    snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(zebtest::bits(x)));
    return text;
}
inline std::string hexWord(uint32_t w) { return hexBits(zebtest::fromBits(w)); }

// Marker for memory that a call must overwrite (or must leave alone).
constexpr uint32_t kMarker = 0x5A5A1234u;

// A float of the whole range: mostly moderate values that round, plus
// extremes that overflow or underflow in products, denormals, zeros,
// infinities and NaNs.
inline float randomFloat(Random& rng) {
    const uint32_t kind = rng.next() % 16;
    const uint32_t sign = (rng.next() & 1) << 31;
    const uint32_t mantissa = rng.next() & 0x7FFFFF;
    uint32_t exponent;
    switch (kind) {
        case 0:
            exponent = 0;
            break;  // denormal or zero
        case 1:
            exponent = static_cast<uint32_t>(rng.range(1, 40));
            break;  // tiny
        case 2:
            exponent = static_cast<uint32_t>(rng.range(200, 254));
            break;  // huge
        case 3:
            return zebtest::fromBits(sign | ((rng.next() & 1) ? 0x7F800000u : 0u));  // inf, 0
        case 4:
            if (rng.next() % 4 == 0)
                return zebtest::fromBits(sign | 0x7FC00000u | (mantissa & 0xFFFF));
            [[fallthrough]];
        default:
            exponent = static_cast<uint32_t>(rng.range(107, 147));
            break;  // 2^-20..2^20
    }
    return zebtest::fromBits(sign | (exponent << 23) | mantissa);
}

enum class RealOp { Add, Sub, Mpy };

// The float nearest to the exact a op b. The double result is exact for a
// product and rounds a sum at 53 or more bits, which then rounds to the same
// float as the exact sum would (the double has more than 2 * 24 + 2 bits).
inline float realReference(RealOp op, float a, float b) {
    const double x = a, y = b;
    switch (op) {
        case RealOp::Add:
            return static_cast<float>(x + y);
        case RealOp::Sub:
            return static_cast<float>(x - y);
        case RealOp::Mpy:
            return static_cast<float>(x * y);
    }
    return 0.0f;
}

// Result bits agree, or both are NaN (the tiers choose NaN payloads
// differently).
inline bool sameResult(float got, float expected) {
    if (isnan(expected)) return isnan(got);
    return zebtest::bits(got) == zebtest::bits(expected);
}

// ---- Exact complex products ---------------------------------------------------
// A value s * 2^e with an integer s; exact while s fits in 63 bits.
struct Exact {
    int64_t s;
    int e;
};

inline Exact exactOf(float x) {
    int exponent;
    const double fraction = frexp(static_cast<double>(x), &exponent);  // exact
    return Exact{static_cast<int64_t>(ldexp(fraction, 24)), exponent - 24};
}

inline Exact exactProduct(float a, float b) {
    const Exact x = exactOf(a), y = exactOf(b);
    return Exact{x.s * y.s, x.e + y.e};
}

inline int significantBits(uint64_t m) {
    int n = 0;
    while (m != 0) {
        ++n;
        m >>= 1;
    }
    return n;
}

enum class Rounding { Nearest, Zero, Up, Down };

// Rounds to `bits` significant bits in the given mode (nearest: ties to even).
inline Exact roundToBits(Exact v, int bits, Rounding mode = Rounding::Nearest) {
    const bool negative = v.s < 0;
    uint64_t m = negative ? static_cast<uint64_t>(-v.s) : static_cast<uint64_t>(v.s);
    const int excess = significantBits(m) - bits;
    if (excess <= 0) return v;
    const uint64_t half = uint64_t{1} << (excess - 1);
    const uint64_t rest = m & ((half << 1) - 1);
    m >>= excess;
    bool up = false;
    switch (mode) {
        case Rounding::Nearest:
            up = rest > half || (rest == half && (m & 1));
            break;
        case Rounding::Zero:
            up = false;
            break;
        case Rounding::Up:
            up = rest != 0 && !negative;
            break;
        case Rounding::Down:
            up = rest != 0 && negative;
            break;
    }
    if (up) ++m;
    const int64_t s = static_cast<int64_t>(m);
    return Exact{negative ? -s : s, v.e + excess};
}

// The exact sum; the test data keep the exponents close enough for 63 bits.
inline Exact exactSum(Exact a, Exact b) {
    if (a.s == 0) return b;
    if (b.s == 0) return a;
    if (a.e < b.e) {
        const Exact t = a;
        a = b;
        b = t;
    }
    const int shift = a.e - b.e;
    EXPECT_LE(significantBits(static_cast<uint64_t>(a.s < 0 ? -a.s : a.s)) + shift, 62)
        << "test data outside the exact range";
    return Exact{(a.s << shift) + b.s, b.e};
}

inline Exact negated(Exact v) { return Exact{-v.s, v.e}; }

// Exact for at most 24 significant bits in range.
inline float toFloat(Exact v) { return static_cast<float>(ldexp(static_cast<double>(v.s), v.e)); }

// The parts of a * b with each part rounded once from an x87 register of
// `precision` significand bits (the products are exact there at 53 and 64
// bits; at 24 bits they are rounded like the SSE ones).
inline FloatComplex x87Product(FloatComplex a, FloatComplex b, int precision) {
    const auto part = [precision](Exact p, Exact q) {
        if (precision <= 24)
            return toFloat(roundToBits(exactSum(roundToBits(p, 24), roundToBits(q, 24)), 24));
        return toFloat(roundToBits(roundToBits(exactSum(p, q), precision), 24));
    };
    return FloatComplex{part(exactProduct(a.re, b.re), negated(exactProduct(a.im, b.im))),
                        part(exactProduct(a.re, b.im), exactProduct(a.im, b.re))};
}

// The parts of a * b with every product rounded to float, then the
// difference and the sum rounded to float: the SSE tiers.
inline FloatComplex sseProduct(FloatComplex a, FloatComplex b) {
    const auto r = [](Exact p) { return roundToBits(p, 24); };
    return FloatComplex{
        toFloat(roundToBits(
            exactSum(r(exactProduct(a.re, b.re)), negated(r(exactProduct(a.im, b.im)))), 24)),
        toFloat(
            roundToBits(exactSum(r(exactProduct(a.re, b.im)), r(exactProduct(a.im, b.re))), 24))};
}

// Nonzero factors with exponents in -3..3 and full 24-bit significands:
// every product and every sum of two products stays exact in 63 bits.
inline float complexFactor(Random& rng) {
    const uint32_t sign = (rng.next() & 1) << 31;
    const uint32_t exponent = static_cast<uint32_t>(127 + rng.range(-3, 3));
    return zebtest::fromBits(sign | (exponent << 23) | (rng.next() & 0x7FFFFF));
}

}  // namespace arithtest
