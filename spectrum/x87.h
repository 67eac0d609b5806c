// x87 instructions the compiler will not emit on its own: the square root and
// cosine of a value in an x87 register, at the caller's precision setting.
// Internal linkage, so that no tier picks up another tier's copy.
#pragma once

namespace zeb {
namespace {

inline long double x87Sqrt(long double x) {
    __asm__("fsqrt" : "+t"(x));
    return x;
}

// fcos leaves arguments beyond 2^63 unreduced; the window's angle step is
// always within [-pi, 0).
inline long double x87Cos(long double x) {
    __asm__("fcos" : "+t"(x));
    return x;
}

}  // namespace
}  // namespace zeb
