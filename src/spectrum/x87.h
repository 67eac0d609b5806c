// x87 loops whose speed depends on keeping values on the x87 stack. Everything runs at
// the caller's precision setting. Internal linkage, so that no tier picks up
// another tier's copy.
#pragma once

#include <stdint.h>

#include "x87_ops.h"
#include "zeb.h"

namespace zeb {
namespace {

// |z|^2, both squares and the sum in long double, rounded once.
inline float squaredMagnitude(const FloatComplex& z) {
    const long double re = z.re;
    const long double im = z.im;
    return static_cast<float>(re * re + im * im);
}

// The steps that the Hann loops of tier 0 and of the SSE tiers' long windows
// share, as asm text. The stack holds x_k, x_k-1 and the multiplier m (the
// tiers' recurrences differ only in what x is).
// ZEB_X87_HANN_RECURRENCE: x_k+1 = m*x_k - x_k-1, issued first because it is
// the longest dependency chain, and a copy of x_k for the weight.
#define ZEB_X87_HANN_RECURRENCE \
    "fld %%st(2)\n\t"            \
    "fmul %%st(1), %%st\n\t"     \
    "fsubp %%st, %%st(2)\n\t"    \
    "fxch %%st(1)\n\t"           \
    "fld %%st(1)\n\t"
// ZEB_X87_HANN_WEIGHT_PAIR: with the weight w in st(0), scales the pair at
// front and its mirror, pops w, steps both pointers inwards and loops to 1
// until front reaches end.
#define ZEB_X87_HANN_WEIGHT_PAIR \
    "flds (%[front])\n\t"        \
    "fmul %%st(1), %%st\n\t"     \
    "flds 4(%[front])\n\t"       \
    "fmul %%st(2), %%st\n\t"     \
    "flds (%[mirror])\n\t"       \
    "fmul %%st(3), %%st\n\t"     \
    "fxch %%st(3)\n\t"           \
    "fmuls 4(%[mirror])\n\t"     \
    "fstps 4(%[mirror])\n\t"     \
    "fstps 4(%[front])\n\t"      \
    "fstps (%[front])\n\t"       \
    "fstps (%[mirror])\n\t"      \
    "add $8, %[front]\n\t"       \
    "sub $8, %[mirror]\n\t"      \
    "cmp %[end], %[front]\n\t"   \
    "jne 1b\n\t"

// spectr[i] = re_i^2 + im_i^2 rounded to single, eight samples per step, for
// 8 * steps samples (steps >= 1). Every square is stored as soon as it is
// formed and the next sample is loaded only after that store, so the
// squares may overwrite the source. Written out because the compiler either
// spills eight pending sums as 80-bit temporaries or moves each sum through
// memory into an SSE register before storing it.
#define ZEB_X87_SQUARE(in, out)                                                           \
    "flds " #in "(%[src])\n\t"                                                            \
    "fmul %%st(0), %%st\n\t"                                                              \
    "flds " #in "+4(%[src])\n\t"                                                          \
    "fmul %%st(0), %%st\n\t"                                                              \
    "faddp\n\t"                                                                           \
    "fstps " #out "(%[dst])\n\t"

inline void x87SquaredMagnitudesByEight(const FloatComplex* src, float* spectr, intptr_t steps) {
    __asm__ volatile(
        ".p2align 6\n"
        "1:\n\t"
        ZEB_X87_SQUARE(0, 0)
        ZEB_X87_SQUARE(8, 4)
        ZEB_X87_SQUARE(16, 8)
        ZEB_X87_SQUARE(24, 12)
        ZEB_X87_SQUARE(32, 16)
        ZEB_X87_SQUARE(40, 20)
        ZEB_X87_SQUARE(48, 24)
        ZEB_X87_SQUARE(56, 28)
        "add $64, %[src]\n\t"
        "add $32, %[dst]\n\t"
        "dec %[steps]\n\t"
        "jnz 1b"
        : [src] "+r"(src), [dst] "+r"(spectr), [steps] "+r"(steps)
        :
        : "memory", "cc", "st", "st(1)");
}

#undef ZEB_X87_SQUARE

}  // namespace
}  // namespace zeb
