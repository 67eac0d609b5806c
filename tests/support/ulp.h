// ULP measures against a double reference, shared by the tests and the
// fuzzer.
#pragma once

#include <math.h>

namespace zebtest {

// The spacing of floats in the binade `reference` lies in (2^-149 below the
// normal range and at zero).
inline double floatSpacing(double reference) {
    const double a = fabs(reference);
    if (a < 0x1p-126) return 0x1p-149;
    int exponent;
    frexp(a, &exponent);  // a in [2^(exponent-1), 2^exponent)
    return ldexp(1.0, exponent - 24);
}

// |result - reference| in units of the float spacing at the reference; a
// non-finite result or reference is infinitely far.
inline double ulpError(float result, double reference) {
    if (isinf(reference) || isnan(reference) || isinf(result) || isnan(result)) return HUGE_VAL;
    return fabs(static_cast<double>(result) - reference) / floatSpacing(reference);
}

}  // namespace zebtest
