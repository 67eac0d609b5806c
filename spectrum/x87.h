// x87 loops whose speed depends on keeping values on the x87 stack. Everything runs at
// the caller's precision setting. Internal linkage, so that no tier picks up
// another tier's copy.
#pragma once

#include <stdint.h>

#include "x87_ops.h"
#include "zeb.h"

namespace zeb {
namespace {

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
