// Radix-2 combination stages of every tier, on the x87 unit: each product and
// sum is kept in long double and rounded to float once when stored. The code
// uses no vector instructions, so any tier's kernel source may include it.
//
// Factors come from a LargeTwiddleTable (w^i for i < n/4, then the tier's
// tail of blockLength/4 factors of the blockLength-point transform). A stage
// of span S multiplies by w_(2S)^k; the table holds a quarter wave, so for
// k >= S/2 the factor is -i times that of k - S/2, applied by exchanging
// parts. Stages walk their butterflies in chunks of `chunk` elements
// (chunk/2 factors), so one chunk's factors serve every pair of spans of the
// stage before the next chunk is read.
#pragma once

#include <stdint.h>

#include "zeb.h"

namespace zeb::fft {
// Each tier compiles its own copy with its own instruction set: internal
// linkage keeps the linker from sharing one between tiers.
namespace {

// The prefetch hook: called once per step of two butterflies with the top
// and bottom operands of that step and its factor.
struct NoPrefetch {
    void operator()(const FloatComplex*, const FloatComplex*, const FloatComplex*) const {}
};

namespace detail {

// Factors of a stretch: the tail when the stretch lies inside a block of a
// transform longer than one block.
inline const FloatComplex* combineFactors(const FloatComplex* large, intptr_t innerSpan, intptr_t n,
                                          intptr_t blockLength) {
    return (n > blockLength && innerSpan < blockLength) ? large + n / 4 : large;
}

// Rounds v to float and stores it with one fstps: left to itself the compiler
// may pass each float through a stack slot and an SSE register to join two of
// them in one 8-byte store, which costs more than the stores it saves.
inline void storeX87(float* p, long double v) { __asm__("fstps %0" : "=m"(*p) : "t"(v) : "st"); }

// Negates with fchs. The compiler would fold a negation into the next sum
// (t + (-p) as t - p), which gives a NaN the other sign.
inline long double negateX87(long double v) {
    __asm__("fchs" : "+t"(v));
    return v;
}

// One run of a chunk: k in [base, base + count) with the factors of
// k - base + lo. Inlined with `rotated` known, so the butterfly is
// specialised for the quarter of the factor circle it works in.
template <bool kRotated, typename Visit, typename Prefetch>
__attribute__((always_inline)) inline void visitRun(FloatComplex* top, FloatComplex* bottom,
                                                    intptr_t base, intptr_t count,
                                                    const FloatComplex* w, intptr_t stride,
                                                    Visit& visit, Prefetch& prefetch) {
    top += base;
    bottom += base;
    intptr_t k = 0;
    for (; k + 1 < count; k += 2) {
        prefetch(top + k, bottom + k, w + k * stride);
        visit.template butterfly<kRotated>(top + k, bottom + k, w + k * stride);
        visit.template butterfly<kRotated>(top + k + 1, bottom + k + 1, w + (k + 1) * stride);
    }
    if (k < count) visit.template butterfly<kRotated>(top + k, bottom + k, w + k * stride);
}

// Calls visit.butterfly<rotated>(top, bottom, factor) for every butterfly of
// the stage of span S over `len` points, in the chunked order: for each chunk
// g, for each pair of spans, k in [g*h, g*h+h) and then [S/2 + g*h, S/2 + g*h + h).
template <typename Visit, typename Prefetch>
inline void visitStage(FloatComplex* x, intptr_t len, intptr_t span, intptr_t stride,
                       intptr_t chunk, const FloatComplex* factors, Visit visit, Prefetch& prefetch) {
    const intptr_t half = span / 2;
    intptr_t perChunk = chunk / 2;
    if (perChunk > half || perChunk <= 0) perChunk = half;
    if (perChunk <= 0) {
        // Span 1: the only factor is w^0.
        for (intptr_t t = 0; t < len; t += 2 * span)
            visit.template butterfly<false>(x + t, x + t + span, factors);
        return;
    }
    const intptr_t groups = half / perChunk;
    for (intptr_t g = 0; g < groups; ++g) {
        const intptr_t lo = g * perChunk;
        const FloatComplex* w = factors + lo * stride;
        for (intptr_t t = 0; t < len; t += 2 * span) {
            FloatComplex* top = x + t;
            FloatComplex* bottom = top + span;
            visitRun<false>(top, bottom, lo, perChunk, w, stride, visit, prefetch);
            visitRun<true>(top, bottom, half + lo, perChunk, w, stride, visit, prefetch);
        }
    }
}

// v = x*w (x*conj(w) for the inverse), times -i (+i) when rotated.
template <bool kForward, bool kRotated>
inline void twiddle(long double xr, long double xi, long double wr, long double wi, long double& vr,
                    long double& vi) {
    long double p, r;
    if (kForward) {
        p = xr * wr - xi * wi;
        r = xr * wi + xi * wr;
    } else {
        p = xr * wr + xi * wi;
        r = xi * wr - xr * wi;
    }
    vr = p;
    vi = r;
    if (kRotated) {
        if (kForward) {  // -i*(p + ir)
            vr = r;
            vi = negateX87(p);
        } else {  // +i*(p + ir)
            vr = negateX87(r);
            vi = p;
        }
    }
}

}  // namespace detail

// The butterflies of one direction. Every product and sum is formed as
// before in long double, in the same order, and rounded to float when stored.
template <bool kForward>
struct DitButterfly {
    template <bool kRotated>
    static void butterfly(FloatComplex* top, FloatComplex* bottom, const FloatComplex* w) {
        const long double wr = w->re, wi = w->im;
        const long double br = bottom->re, bi = bottom->im;
        long double vr, vi;
        detail::twiddle<kForward, kRotated>(br, bi, wr, wi, vr, vi);
        const long double tr = top->re, ti = top->im;
        detail::storeX87(&top->re, tr + vr);
        detail::storeX87(&top->im, ti + vi);
        detail::storeX87(&bottom->re, tr - vr);
        detail::storeX87(&bottom->im, ti - vi);
    }
};

template <bool kForward>
struct DifButterfly {
    template <bool kRotated>
    static void butterfly(FloatComplex* top, FloatComplex* bottom, const FloatComplex* w) {
        const long double tr = top->re, ti = top->im;
        const long double br = bottom->re, bi = bottom->im;
        const long double dr = tr - br, di = ti - bi;
        const long double wr = w->re, wi = w->im;
        long double vr, vi;
        detail::twiddle<kForward, kRotated>(dr, di, wr, wi, vr, vi);
        detail::storeX87(&top->re, tr + br);
        detail::storeX87(&top->im, ti + bi);
        detail::storeX87(&bottom->re, vr);
        detail::storeX87(&bottom->im, vi);
    }
};

namespace detail {

template <bool kForward, typename Prefetch>
inline void ditStages(FloatComplex* x, intptr_t len, intptr_t span0, const FloatComplex* factors,
                      intptr_t chunk, Prefetch& prefetch) {
    for (intptr_t span = span0; span < len; span *= 2)
        visitStage(x, len, span, len / (2 * span), chunk, factors, DitButterfly<kForward>(), prefetch);
}

template <bool kForward, typename Prefetch>
inline void difStages(FloatComplex* x, intptr_t len, intptr_t finalSpan, const FloatComplex* factors,
                      intptr_t chunk, Prefetch& prefetch) {
    for (intptr_t span = len / 2; span >= finalSpan && span > 0; span /= 2)
        visitStage(x, len, span, len / (2 * span), chunk, factors, DifButterfly<kForward>(), prefetch);
}

}  // namespace detail

// Decimation in time: len/span0 transforms of span0 points side by side (in
// natural order each) become one transform of len points. The factors are
// the tail's when n > blockLength and span0 < blockLength, else the first
// part's. Inverse unless forward (conjugated factors, +i for -i).
template <typename Prefetch = NoPrefetch>
inline void radix2DitCombine(FloatComplex* x, intptr_t len, intptr_t span0, const FloatComplex* large,
                             intptr_t n, bool forward, intptr_t chunk, intptr_t blockLength,
                             Prefetch prefetch = Prefetch()) {
    const FloatComplex* factors = detail::combineFactors(large, span0, n, blockLength);
    if (forward)
        detail::ditStages<true>(x, len, span0, factors, chunk, prefetch);
    else
        detail::ditStages<false>(x, len, span0, factors, chunk, prefetch);
}

// Decimation in frequency, the mirror image: one natural-order stretch of len
// points becomes len/finalSpan stretches of finalSpan points, spans halving
// from len/2. top becomes top + bottom, bottom becomes (top - bottom)*w_(2S)^k.
// The tail rule reads the final span in place of the starting one.
template <typename Prefetch = NoPrefetch>
inline void radix2DifCombine(FloatComplex* x, intptr_t len, intptr_t finalSpan, const FloatComplex* large,
                             intptr_t n, bool forward, intptr_t chunk, intptr_t blockLength,
                             Prefetch prefetch = Prefetch()) {
    const FloatComplex* factors = detail::combineFactors(large, finalSpan, n, blockLength);
    if (forward)
        detail::difStages<true>(x, len, finalSpan, factors, chunk, prefetch);
    else
        detail::difStages<false>(x, len, finalSpan, factors, chunk, prefetch);
}

}  // namespace
}  // namespace zeb::fft
