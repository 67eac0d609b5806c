// The x87 instructions that the compiler will not emit on its own, one
// wrapper each, for every subsystem. Internal linkage: each source gets its
// own copy, compiled with its tier's flags only. The volatile statements
// cannot be hoisted across the MMX-to-x87 hand-over (emms) of the SSE
// kernels; everything runs at the caller's precision setting unless a
// caller sets its own.
#pragma once

namespace zeb {
namespace {

inline long double x87Lg2() {  // log10(2)
    long double r;
    __asm__ volatile("fldlg2" : "=t"(r));
    return r;
}

inline long double x87Ln2() {
    long double r;
    __asm__ volatile("fldln2" : "=t"(r));
    return r;
}

inline long double x87L2e() {  // log2(e)
    long double r;
    __asm__ volatile("fldl2e" : "=t"(r));
    return r;
}

// y * log2(x)
inline long double x87Yl2x(long double y, long double x) {
    long double r;
    __asm__ volatile("fyl2x" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
    return r;
}

// Rounds under the caller's rounding mode.
inline long double x87Rndint(long double x) {
    long double r;
    __asm__ volatile("frndint" : "=t"(r) : "0"(x));
    return r;
}

// 2^x - 1 for |x| <= 1.
inline long double x87F2xm1(long double x) {
    long double r;
    __asm__ volatile("f2xm1" : "=t"(r) : "0"(x));
    return r;
}

// x * 2^trunc(n)
inline long double x87Scale(long double x, long double n) {
    long double r;
    __asm__ volatile("fscale" : "=t"(r) : "0"(x), "u"(n));
    return r;
}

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

// sin(i*d) and cos(i*d), the product formed on the x87 in the same statement,
// so that the compiler cannot move it out of the build's precision setting.
inline long double x87SinOfProduct(long double i, const double& d) {
    long double r;
    __asm__ volatile("fmull %1\n\tfsin" : "=t"(r) : "m"(d), "0"(i));
    return r;
}
inline long double x87CosOfProduct(long double i, const double& d) {
    long double r;
    __asm__ volatile("fmull %1\n\tfcos" : "=t"(r) : "m"(d), "0"(i));
    return r;
}

}  // namespace
}  // namespace zeb
