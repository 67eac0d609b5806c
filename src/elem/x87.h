// The x87 exponential shared by the generic kernel and the SSE tiers'
// per-element paths. Internal linkage: each kernel source gets its own copy,
// compiled with that tier's flags only.
#pragma once

#include "float_bits.h"
#include "x87_ops.h"

namespace zeb {
namespace {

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
}  // namespace zeb
