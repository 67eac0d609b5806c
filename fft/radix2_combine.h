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

// Factors of a stretch of `len` points: the tail when the stretch lies
// inside a block of a transform longer than one block.
inline const FloatComplex* combineFactors(const FloatComplex* large, intptr_t len, intptr_t innerSpan,
                                          intptr_t n, intptr_t blockLength) {
    (void)len;  // the factor base length equals len in both cases
    return (n > blockLength && innerSpan < blockLength) ? large + n / 4 : large;
}

// Calls visit(top, bottom, k, factorIndex, rotated) for every butterfly of the
// stage of span S over `len` points, in the chunked order: for each chunk g,
// for each pair of spans, k in [g*h, g*h+h) and then [S/2 + g*h, S/2 + g*h + h).
template <typename Visit, typename Prefetch>
inline void visitStage(FloatComplex* x, intptr_t len, intptr_t span, intptr_t stride,
                       intptr_t chunk, const FloatComplex* factors, Visit visit, Prefetch& prefetch) {
    const intptr_t half = span / 2;
    intptr_t perChunk = chunk / 2;
    if (perChunk > half || perChunk <= 0) perChunk = half;
    if (perChunk <= 0) {
        // Span 1: the only factor is w^0.
        for (intptr_t t = 0; t < len; t += 2 * span) visit(x + t, x + t + span, 0, factors, false);
        return;
    }
    const intptr_t groups = half / perChunk;
    for (intptr_t g = 0; g < groups; ++g) {
        const intptr_t lo = g * perChunk;
        for (intptr_t t = 0; t < len; t += 2 * span) {
            FloatComplex* top = x + t;
            FloatComplex* bottom = top + span;
            for (int pass = 0; pass < 2; ++pass) {
                const intptr_t base = pass == 0 ? lo : half + lo;
                const bool rotated = pass != 0;
                intptr_t k = 0;
                for (; k + 1 < perChunk; k += 2) {
                    prefetch(top + base + k, bottom + base + k, factors + (lo + k) * stride);
                    visit(top + base + k, bottom + base + k, base + k,
                          factors + (lo + k) * stride, rotated);
                    visit(top + base + k + 1, bottom + base + k + 1, base + k + 1,
                          factors + (lo + k + 1) * stride, rotated);
                }
                if (k < perChunk)
                    visit(top + base + k, bottom + base + k, base + k, factors + (lo + k) * stride,
                          rotated);
            }
        }
    }
}

}  // namespace detail

// Decimation in time: len/span0 transforms of span0 points side by side (in
// natural order each) become one transform of len points. The factors are
// the tail's when n > blockLength and span0 < blockLength, else the first
// part's. sign > 0 forward, else inverse (conjugated factors, +i for -i).
template <typename Prefetch = NoPrefetch>
inline void radix2DitCombine(FloatComplex* x, intptr_t len, intptr_t span0, const FloatComplex* large,
                             intptr_t n, int32_t sign, intptr_t chunk, intptr_t blockLength,
                             Prefetch prefetch = Prefetch()) {
    const FloatComplex* factors = detail::combineFactors(large, len, span0, n, blockLength);
    const bool forward = sign > 0;
    for (intptr_t span = span0; span < len; span *= 2) {
        const intptr_t stride = len / (2 * span);
        auto butterfly = [forward](FloatComplex* top, FloatComplex* bottom, intptr_t,
                                   const FloatComplex* w, bool rotated) {
            const long double wr = w->re, wi = w->im;
            const long double br = bottom->re, bi = bottom->im;
            long double p, r;  // w*b (conj(w)*b for the inverse)
            if (forward) {
                p = br * wr - bi * wi;
                r = br * wi + bi * wr;
            } else {
                p = br * wr + bi * wi;
                r = bi * wr - br * wi;
            }
            long double vr = p, vi = r;
            if (rotated) {
                if (forward) {  // -i*(p + ir)
                    vr = r;
                    vi = -p;
                } else {  // +i*(p + ir)
                    vr = -r;
                    vi = p;
                }
            }
            const long double tr = top->re, ti = top->im;
            top->re = static_cast<float>(tr + vr);
            top->im = static_cast<float>(ti + vi);
            bottom->re = static_cast<float>(tr - vr);
            bottom->im = static_cast<float>(ti - vi);
        };
        detail::visitStage(x, len, span, stride, chunk, factors, butterfly, prefetch);
    }
}

// Decimation in frequency, the mirror image: one natural-order stretch of len
// points becomes len/finalSpan stretches of finalSpan points, spans halving
// from len/2. top becomes top + bottom, bottom becomes (top - bottom)*w_(2S)^k.
// The tail rule reads the final span in place of the starting one.
template <typename Prefetch = NoPrefetch>
inline void radix2DifCombine(FloatComplex* x, intptr_t len, intptr_t finalSpan, const FloatComplex* large,
                             intptr_t n, int32_t sign, intptr_t chunk, intptr_t blockLength,
                             Prefetch prefetch = Prefetch()) {
    const FloatComplex* factors = detail::combineFactors(large, len, finalSpan, n, blockLength);
    const bool forward = sign > 0;
    for (intptr_t span = len / 2; span >= finalSpan && span > 0; span /= 2) {
        const intptr_t stride = len / (2 * span);
        auto butterfly = [forward](FloatComplex* top, FloatComplex* bottom, intptr_t,
                                   const FloatComplex* w, bool rotated) {
            const long double tr = top->re, ti = top->im;
            const long double br = bottom->re, bi = bottom->im;
            const long double dr = tr - br, di = ti - bi;
            const long double wr = w->re, wi = w->im;
            long double p, r;
            if (forward) {
                p = dr * wr - di * wi;
                r = dr * wi + di * wr;
            } else {
                p = dr * wr + di * wi;
                r = di * wr - dr * wi;
            }
            long double vr = p, vi = r;
            if (rotated) {
                if (forward) {
                    vr = r;
                    vi = -p;
                } else {
                    vr = -r;
                    vi = p;
                }
            }
            top->re = static_cast<float>(tr + br);
            top->im = static_cast<float>(ti + bi);
            bottom->re = static_cast<float>(vr);
            bottom->im = static_cast<float>(vi);
        };
        detail::visitStage(x, len, span, stride, chunk, factors, butterfly, prefetch);
    }
}

}  // namespace
}  // namespace zeb::fft
