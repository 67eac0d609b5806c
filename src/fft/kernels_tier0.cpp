// Tier-0 FFT kernels. Everything runs on the x87 unit: values are loaded
// from float, each butterfly keeps its sums and products in long double and
// rounds every result to float once when it is stored.
#include <stdint.h>
#include <string.h>

#include "fft/bitrev_blocked.h"
#include "fft/fft_internal.h"
#include "fft/kernels.h"
#include "fft/radix2_combine.h"

namespace zeb::fft {

namespace {

typedef uint32_t __attribute__((may_alias)) Word;

inline void swapPair(FloatComplex* a, FloatComplex* b) {
    Word* wa = reinterpret_cast<Word*>(a);
    Word* wb = reinterpret_cast<Word*>(b);
    const Word re = wa[0], im = wa[1];
    wa[0] = wb[0];
    wa[1] = wb[1];
    wb[0] = re;
    wb[1] = im;
}

inline void swapElements(FloatComplex* x, intptr_t a, intptr_t b) { swapPair(x + a, x + b); }

}  // namespace

void bitRevPermuteTier0(FloatComplex* samps, intptr_t n, const int32_t* bitRev) {
    if (n < 4) return;
    int32_t m = 0;  // the order; a loop, since bit scans come as tzcnt under generic tuning
    while ((intptr_t{1} << m) < n) ++m;
    if (m >= kBitRevBlockedMinOrder) {
        bitRevSwapsBlocked(samps, m, swapPair);
        return;
    }
    const intptr_t half = n / 2;
    intptr_t p = 0;
    for (; bitRev[p] >= 2; p += 2) {
        const intptr_t i = bitRev[p] / 4, c = bitRev[p + 1] / 4;
        swapElements(samps, 2 * i, 2 * c);
        swapElements(samps, 2 * i + 1, half + 2 * c);
        swapElements(samps, half + 2 * i, 2 * c + 1);
        swapElements(samps, half + 2 * i + 1, half + 2 * c + 1);
    }
    // The pair list's terminating 0 stands for i = 0 as well.
    do {
        const intptr_t i = bitRev[p] / 4;
        swapElements(samps, 2 * i + 1, half + 2 * i);
        ++p;
    } while (bitRev[p] != 0);
}

}  // namespace zeb::fft

namespace zeb::tier0 {

using namespace fft;

namespace {

struct Cx {
    long double re, im;
};

inline Cx load(const FloatComplex& v) { return Cx{v.re, v.im}; }
inline void store(FloatComplex& d, Cx v) {
    d.re = static_cast<float>(v.re);
    d.im = static_cast<float>(v.im);
}
inline Cx add(Cx a, Cx b) { return Cx{a.re + b.re, a.im + b.im}; }
inline Cx sub(Cx a, Cx b) { return Cx{a.re - b.re, a.im - b.im}; }

// y*w forward, y*conj(w) inverse.
template <bool kForward>
inline Cx mulW(Cx y, long double wr, long double wi) {
    if (kForward) return Cx{y.re * wr - y.im * wi, y.re * wi + y.im * wr};
    return Cx{y.re * wr + y.im * wi, y.im * wr - y.re * wi};
}
template <bool kForward>
inline Cx mulW(Cx y, const FloatComplex& w) {
    return mulW<kForward>(y, static_cast<long double>(w.re), static_cast<long double>(w.im));
}
// -i*y forward, +i*y inverse: parts exchanged, one negated.
template <bool kForward>
inline Cx mulMinusI(Cx y) {
    if (kForward) return Cx{y.im, -y.re};
    return Cx{-y.im, y.re};
}
// (r, -r)*y (conjugate for the inverse), r the real part of w8.
template <bool kForward>
inline Cx mulW8(Cx y, long double r) {
    if (kForward) return Cx{r * (y.re + y.im), r * (y.im - y.re)};
    return Cx{r * (y.re - y.im), r * (y.re + y.im)};
}
// (-r, -r)*y (conjugate for the inverse), w8^3.
template <bool kForward>
inline Cx mulW83(Cx y, long double r) {
    if (kForward) return Cx{-r * (y.re - y.im), -r * (y.re + y.im)};
    return Cx{-r * (y.re + y.im), -r * (y.im - y.re)};
}

// Radix-4 DIT butterfly on the products a1 = w^(2j)y1, a2 = w^j y2,
// a3 = w^(3j)y3, each formed by its callable when it is needed: taking one
// pair of operands at a time keeps the x87 stack from overflowing into
// memory.
template <bool kForward, typename A1, typename A2, typename A3>
inline void radix4(FloatComplex* p0, FloatComplex* p1, FloatComplex* p2, FloatComplex* p3, A1 a1f,
                   A2 a2f, A3 a3f) {
    const Cx a1 = a1f();
    const Cx y0 = load(*p0);
    const Cx t0 = add(y0, a1), t1 = sub(y0, a1);
    const Cx a2 = a2f();
    const Cx a3 = a3f();
    const Cx t2 = add(a2, a3), t3 = sub(a2, a3);
    store(*p0, add(t2, t0));
    store(*p2, sub(t0, t2));
    const Cx it3 = mulMinusI<kForward>(t3);  // -i*t3 forward, +i*t3 inverse
    store(*p1, add(t1, it3));
    store(*p3, sub(t1, it3));
}

// The operand itself, for factors of 1.
inline auto plain(const FloatComplex* p) {
    return [p] { return load(*p); };
}

template <bool kForward>
void stage4(FloatComplex* x, intptr_t n) {
    for (intptr_t b = 0; b < n; b += 4)
        radix4<kForward>(x + b, x + b + 1, x + b + 2, x + b + 3, plain(x + b + 1), plain(x + b + 2),
                        plain(x + b + 3));
}

template <bool kForward>
void stage8(FloatComplex* x, intptr_t n, long double r) {
    for (intptr_t b = 0; b < n; b += 8) {
        FloatComplex* a = x + b;
        FloatComplex* o = x + b + 4;
        for (int j = 0; j < 4; ++j) {
            const Cx e = load(a[j]);
            const Cx y = load(o[j]);
            Cx v;
            switch (j) {
                case 0: v = y; break;
                case 1: v = mulW8<kForward>(y, r); break;
                case 2: v = mulMinusI<kForward>(y); break;
                default: v = mulW83<kForward>(y, r); break;
            }
            store(a[j], add(e, v));
            store(o[j], sub(e, v));
        }
    }
}

template <bool kForward>
void stage16(FloatComplex* x, intptr_t n, const FloatComplex* record) {
    const FloatComplex w1 = record[0], w2 = record[1], w3 = record[2];
    const long double r = w2.re;
    for (intptr_t b = 0; b < n; b += 16) {
        FloatComplex* p = x + b;
        radix4<kForward>(p, p + 4, p + 8, p + 12, plain(p + 4), plain(p + 8), plain(p + 12));
        radix4<kForward>(
            p + 1, p + 5, p + 9, p + 13, [&] { return mulW<kForward>(load(p[5]), w2); },
            [&] { return mulW<kForward>(load(p[9]), w1); }, [&] { return mulW<kForward>(load(p[13]), w3); });
        radix4<kForward>(
            p + 2, p + 6, p + 10, p + 14, [&] { return mulMinusI<kForward>(load(p[6])); },
            [&] { return mulW8<kForward>(load(p[10]), r); }, [&] { return mulW83<kForward>(load(p[14]), r); });
        // w16^9 = -w16.
        radix4<kForward>(
            p + 3, p + 7, p + 11, p + 15, [&] { return mulW83<kForward>(load(p[7]), r); },
            [&] { return mulW<kForward>(load(p[11]), w3); },
            [&] {
                return mulW<kForward>(load(p[15]), -static_cast<long double>(w1.re),
                                     -static_cast<long double>(w1.im));
            });
    }
}

template <bool kForward>
void radix4Stage(FloatComplex* x, intptr_t n, intptr_t len, const FloatComplex* table) {
    const intptr_t quarter = len / 4;
    const intptr_t stride = n / len;
    for (intptr_t b = 0; b < n; b += len) {
        FloatComplex* p = x + b;
        radix4<kForward>(p, p + quarter, p + 2 * quarter, p + 3 * quarter, plain(p + quarter),
                        plain(p + 2 * quarter), plain(p + 3 * quarter));
        for (intptr_t j = 1; j < quarter; ++j) {
            const FloatComplex* rec = table + 3 * (j * stride);
            FloatComplex* p0 = p + j;
            FloatComplex* p1 = p0 + quarter;
            FloatComplex* p2 = p1 + quarter;
            FloatComplex* p3 = p2 + quarter;
            radix4<kForward>(
                p0, p1, p2, p3, [&] { return mulW<kForward>(load(*p1), rec[1]); },
                [&] { return mulW<kForward>(load(*p2), rec[0]); }, [&] { return mulW<kForward>(load(*p3), rec[2]); });
        }
    }
}

template <bool kForward>
void ditKernelT(FloatComplex* x, intptr_t n, const FloatComplex* table) {
    stage4<kForward>(x, n);
    if (n < 8) return;
    int32_t m = 0;
    while ((static_cast<intptr_t>(1) << m) < n) ++m;
    intptr_t len;
    if (m & 1) {
        stage8<kForward>(x, n, table[3 * (n / 8)].re);
        len = 32;
    } else {
        stage16<kForward>(x, n, table + 3 * (n / 16));
        len = 64;
    }
    for (; len <= n; len *= 4) radix4Stage<kForward>(x, n, len, table);
}

inline void butterfly2(FloatComplex* a, FloatComplex* b) {
    const Cx x = load(*a), y = load(*b);
    store(*a, add(x, y));
    store(*b, sub(x, y));
}

// ---- Split-radix DIF -----------------------------------------------------------

// 4-point DIF: positions 0..3 receive X0, X2, X1, X3. Kept out of line:
// inlined into the driver, its stores were copied through SSE registers.
template <bool kForward>
__attribute__((noinline)) void dif4(FloatComplex* p) {
    const Cx x0 = load(p[0]), x1 = load(p[1]), x2 = load(p[2]), x3 = load(p[3]);
    const Cx s02 = add(x0, x2), s13 = add(x1, x3), d02 = sub(x0, x2), d13 = sub(x1, x3);
    const Cx id13 = mulMinusI<kForward>(d13);
    store(p[0], add(s02, s13));
    store(p[1], sub(s02, s13));
    store(p[2], add(d02, id13));
    store(p[3], sub(d02, id13));
}

// The L-butterfly's sums and differences at j: y0 and y1 stored, z = u - iv
// and z3 = u + iv returned (exchanged for the inverse).
template <bool kForward>
inline void lSums(FloatComplex* p0, FloatComplex* p1, FloatComplex* p2, FloatComplex* p3, Cx& z,
                  Cx& z3) {
    const Cx y0 = load(*p0), y1 = load(*p1), y2 = load(*p2), y3 = load(*p3);
    store(*p0, add(y0, y2));
    store(*p1, add(y1, y3));
    const Cx u = sub(y0, y2), v = sub(y1, y3);
    const Cx iv = mulMinusI<kForward>(v);  // -iv forward, +iv inverse
    z = add(u, iv);
    z3 = sub(u, iv);
}

template <bool kForward>
void lButterfly(FloatComplex* x, intptr_t len, intptr_t n, const FloatComplex* table, long double c8) {
    const intptr_t quarter = len / 4;
    const intptr_t eighth = len / 8;
    const intptr_t stride = n / len;
    FloatComplex* q0 = x;
    FloatComplex* q1 = x + quarter;
    FloatComplex* q2 = x + 2 * quarter;
    FloatComplex* q3 = x + 3 * quarter;
    Cx z, z3;
    lSums<kForward>(q0, q1, q2, q3, z, z3);
    store(*q2, z);
    store(*q3, z3);
    if (eighth == 0) return;
    // j = len/8: the factors (1 - i)/sqrt2 and (-1 - i)/sqrt2 (conjugates for
    // the inverse) as +-c8.
    lSums<kForward>(q0 + eighth, q1 + eighth, q2 + eighth, q3 + eighth, z, z3);
    if (kForward) {
        store(q2[eighth], Cx{c8 * (z.re + z.im), c8 * (z.im - z.re)});
        store(q3[eighth], Cx{-c8 * (z3.re - z3.im), -c8 * (z3.re + z3.im)});
    } else {
        store(q2[eighth], Cx{c8 * (z.re - z.im), c8 * (z.re + z.im)});
        store(q3[eighth], Cx{-c8 * (z3.re + z3.im), -c8 * (z3.im - z3.re)});
    }
    for (intptr_t j = 1; j < eighth; ++j) {
        const FloatComplex* rec = table + 2 * (j * stride - 1);
        lSums<kForward>(q0 + j, q1 + j, q2 + j, q3 + j, z, z3);
        store(q2[j], mulW<kForward>(z, rec[0]));
        store(q3[j], mulW<kForward>(z3, rec[1]));
    }
    // Above len/8 the factors mirror those below it: w^j = -i*conj(w^j') and
    // w^(3j) = i*conj(w^(3j')) with j' = len/4 - j.
    for (intptr_t jm = 1; jm < eighth; ++jm) {
        const intptr_t j = quarter - jm;
        const FloatComplex* rec = table + 2 * (jm * stride - 1);
        lSums<kForward>(q0 + j, q1 + j, q2 + j, q3 + j, z, z3);
        store(q2[j], mulW<kForward>(z, -static_cast<long double>(rec[0].im),
                                   -static_cast<long double>(rec[0].re)));
        store(q3[j], mulW<kForward>(z3, static_cast<long double>(rec[1].im),
                                   static_cast<long double>(rec[1].re)));
    }
}

// Calls visit(offset) for every L-block of length len in the split-radix
// structure of n points.
template <typename Visit>
inline void forEachLBlock(intptr_t n, intptr_t len, Visit visit) {
    intptr_t start = 0;
    intptr_t step = 2 * len;
    while (start < n) {
        for (intptr_t s = start; s < n; s += step) visit(s);
        start = 2 * step - len;
        step *= 4;
    }
}

template <bool kForward>
void splitRadixT(FloatComplex* x, intptr_t n, const FloatComplex* table) {
    uint32_t c8Bits = 0x3f3504f7u;
    float c8f;
    memcpy(&c8f, &c8Bits, sizeof c8f);
    const long double c8 = c8f;
    for (intptr_t len = n; len >= 8; len /= 2)
        forEachLBlock(n, len, [&](intptr_t s) { lButterfly<kForward>(x + s, len, n, table, c8); });
    // A length-4 L-block and the 2-point butterfly on its first half make one
    // 4-point DIF; the last two quarters of each length-8 L-block are plain
    // 2-point blocks.
    forEachLBlock(n, 4, [&](intptr_t s) { dif4<kForward>(x + s); });
    forEachLBlock(n, 8, [&](intptr_t s) {
        butterfly2(x + s + 4, x + s + 5);
        butterfly2(x + s + 6, x + s + 7);
    });
}

}  // namespace

void ditKernel(FloatComplex* samps, intptr_t n, const FloatComplex* table, bool forward) {
    if (forward)
        ditKernelT<true>(samps, n, table);
    else
        ditKernelT<false>(samps, n, table);
}

void splitRadixDifKernel(FloatComplex* samps, intptr_t n, const FloatComplex* table, bool forward) {
    if (forward)
        splitRadixT<true>(samps, n, table);
    else
        splitRadixT<false>(samps, n, table);
}

// Nothing to do below two points; two points are one butterfly. True when
// the transform is done.
static bool shortTransform(FloatComplex* samps, intptr_t n) {
    if (n < 2) return true;
    if (n == 2) {
        butterfly2(samps, samps + 1);
        return true;
    }
    return false;
}

void naturalOutputDriver(FloatComplex* samps, intptr_t n, bool forward, const FloatComplex* table,
                         const FloatComplex* subTable, ThreadContext*) {
    if (shortTransform(samps, n)) return;
    if (n <= kKernelLength) {
        ditKernel(samps, n, table, forward);
        return;
    }
    // The stages above the blocks take their factors from the whole table.
    const auto combine = [&](FloatComplex* x, intptr_t len, intptr_t span0) {
        radix2DitCombine(x, len, span0, table, n, forward, kCombineChunk, kBlockLength);
    };
    const intptr_t block = n < kBlockLength ? n : kBlockLength;
    for (intptr_t b = 0; b < n; b += block) {
        for (intptr_t c = block - kKernelLength; c >= 0; c -= kKernelLength)
            ditKernel(samps + b + c, kKernelLength, subTable, forward);
        combine(samps + b, block, kKernelLength);
    }
    if (block < n) combine(samps, n, block);
}

void bitRevOutputDriver(FloatComplex* samps, intptr_t n, bool forward, const FloatComplex* table,
                        const FloatComplex* subTable, ThreadContext*) {
    if (shortTransform(samps, n)) return;
    if (n == 4) {
        if (forward)
            dif4<true>(samps);
        else
            dif4<false>(samps);
        return;
    }
    if (n <= kKernelLength) {
        splitRadixDifKernel(samps, n, table, forward);
        return;
    }
    const auto combine = [&](FloatComplex* x, intptr_t len, intptr_t finalSpan) {
        radix2DifCombine(x, len, finalSpan, table, n, forward, kCombineChunk, kBlockLength);
    };
    const intptr_t block = n < kBlockLength ? n : kBlockLength;
    if (block < n) combine(samps, n, block);
    for (intptr_t b = 0; b < n; b += block) {
        combine(samps + b, block, kKernelLength);
        for (intptr_t c = block - kKernelLength; c >= 0; c -= kKernelLength)
            splitRadixDifKernel(samps + b + c, kKernelLength, subTable, forward);
    }
}

}  // namespace zeb::tier0

namespace zeb::tier0 {

// The x87 kernels, with a bit-reversed-output path of their own.
const fft::FftTier kFft = {
    &fft::kTier0Tables, naturalOutputDriver, bitRevOutputDriver, fft::bitRevPermuteTier0, false,
    zebsbMpy1,
};

}  // namespace zeb::tier0
