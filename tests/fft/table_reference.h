// The FFT tables written out from their definitions: the sine quarter wave
// (sin(i d) up to n/8, cos((q-i) d) above, d = 2pi/n as a double, the product
// and the x87 sine or cosine at extended precision with nearest rounding,
// rounded once to single), the quadrant rules that take every twiddle
// component from it, and each table layout.
#pragma once

#include <stdint.h>

#include <vector>

#include "HalvoZEB.h"
#include "x87_reference.h"

namespace tableref {

namespace x87 = zebtest::x87;

// The double nearest 2pi.
constexpr uint64_t kTwoPiBits = 0x401921FB54442D18ull;

inline std::vector<uint32_t> sineTable(int m) {
    const int64_t n = int64_t{1} << m;
    const int64_t q = m < 2 ? 0 : n / 4;
    std::vector<uint32_t> s(q + 1);
    const x87::ControlWordScope scope(x87::maskedWord(64));
    // n is a power of two: the double quotient is exact.
    const long double d = x87::loadDouble(x87::storeDouble(x87::loadDouble(kTwoPiBits) / static_cast<long double>(n)));
    for (int64_t i = 0; i <= q; ++i)
        s[i] = i <= n / 8 ? x87::storeSingle(x87::sin(static_cast<long double>(i) * d))
                          : x87::storeSingle(x87::cos(static_cast<long double>(q - i) * d));
    return s;
}

struct Twiddle {
    uint32_t re, im;
};

inline uint32_t negated(uint32_t b) { return b ^ 0x80000000u; }

// w^k = (cos(2pi k/n), -sin(2pi k/n)) for 0 <= k <= 3q, by quadrant.
inline Twiddle twiddle(const std::vector<uint32_t>& s, int m, int64_t k) {
    const int64_t n = int64_t{1} << m;
    const int64_t q = m < 2 ? 0 : n / 4;
    if (k <= q) return {s[q - k], negated(s[k])};
    if (k <= n / 2) return {negated(s[k - q]), negated(s[n / 2 - k])};
    return {negated(s[3 * q - k]), s[k - n / 2]};
}

// Tier 0: records j = 0..q of w^j, w^2j, w^3j, as float bits re, im, ...
inline std::vector<uint32_t> genericTwiddleTable(int m) {
    const std::vector<uint32_t> s = sineTable(m);
    const int64_t q = m < 2 ? 0 : (int64_t{1} << m) / 4;
    std::vector<uint32_t> t;
    for (int64_t j = 0; j <= q; ++j)
        for (int64_t p = 1; p <= 3; ++p) {
            const Twiddle w = twiddle(s, m, p * j);
            t.push_back(w.re);
            t.push_back(w.im);
        }
    return t;
}

// Tiers 4 and 5: stage blocks L = 2^s, s from 4 (m even) or 5 (m odd) to m in
// steps of 2; per group of four j six vectors: re and im of w_L^j, w_L^2j,
// w_L^3j. Nothing for n <= 8.
inline std::vector<uint32_t> simdTwiddleTable(int m) {
    std::vector<uint32_t> t;
    if (m <= 3) return t;
    const std::vector<uint32_t> s = sineTable(m);
    for (int stage = m % 2 == 0 ? 4 : 5; stage <= m; stage += 2) {
        const int64_t length = int64_t{1} << stage;
        const int64_t stride = (int64_t{1} << m) / length;
        for (int64_t group = 0; group < length / 4; group += 4)
            for (int64_t p = 1; p <= 3; ++p) {
                for (int64_t j = group; j < group + 4; ++j) t.push_back(twiddle(s, m, p * j * stride).re);
                for (int64_t j = group; j < group + 4; ++j) t.push_back(twiddle(s, m, p * j * stride).im);
            }
    }
    return t;
}

// Tier 0's split-radix table: records j = 1..q-1 of w^j, w^3j.
inline std::vector<uint32_t> splitTwiddleTable(int m) {
    const std::vector<uint32_t> s = sineTable(m);
    const int64_t q = m < 2 ? 0 : (int64_t{1} << m) / 4;
    std::vector<uint32_t> t;
    for (int64_t j = 1; j < q; ++j)
        for (int64_t p : {1, 3}) {
            const Twiddle w = twiddle(s, m, p * j);
            t.push_back(w.re);
            t.push_back(w.im);
        }
    return t;
}

// w^i for i < q, then (from order `tailMinOrder` on) `tailEntries` factors
// of the 2^tailBase-point transform, read from the sine table at stride
// 2^(m - tailBase).
inline std::vector<uint32_t> largeTwiddleTable(int m, int tailMinOrder, int64_t tailEntries, int tailBase) {
    const std::vector<uint32_t> s = sineTable(m);
    const int64_t q = (int64_t{1} << m) / 4;
    std::vector<uint32_t> t;
    for (int64_t i = 0; i < q; ++i) {
        const Twiddle w = twiddle(s, m, i);
        t.push_back(w.re);
        t.push_back(w.im);
    }
    if (m >= tailMinOrder)
        for (int64_t i = 0; i < tailEntries; ++i) {
            const Twiddle w = twiddle(s, m, i << (m - tailBase));
            t.push_back(w.re);
            t.push_back(w.im);
        }
    return t;
}

}  // namespace tableref
