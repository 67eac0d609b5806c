// x87 building blocks shared by the generic kernels and the SSE tiers'
// per-element paths. Everything here has internal linkage: each kernel
// source gets its own copy, compiled with that tier's flags only.
//
// The asm statements are volatile so that none of them can be hoisted
// across the MMX-to-x87 hand-over (emms) of the SSE kernels.
#pragma once

#include <stdint.h>
#include <string.h>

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

inline uint32_t floatBitsOf(const float* p) {
    uint32_t b;
    memcpy(&b, p, sizeof b);
    return b;
}

inline void storeFloatBits(float* p, uint32_t b) { memcpy(p, &b, sizeof b); }

// e^x by the power-of-two instructions, at x87 precision; the store rounds
// to single precision, which turns overflow into +inf and underflow into a
// subnormal or zero. Infinities and NaN are the caller's business.
inline void x87Exp(float* p) {
    const long double t = static_cast<long double>(*p) * x87L2e();
    const long double n = x87Rndint(t);
    const long double twoToF = x87F2xm1(t - n) + 1.0L;
    *p = static_cast<float>(x87Scale(twoToF, n));
}

}  // namespace
