// The forward transform of n real samples as a complex transform of n/2
// (even samples as real parts, odd ones as imaginary parts) and the usual
// split into the n/2 + 1 bins from DC to Nyquist: half the work of
// transforming them as complex data.
#pragma once

#include <HalvoZEB.h>

#include <vector>

class RealFft {
public:
    explicit RealFft(int order);  // n = 2^order, order 2 or more

    // One per thread (it has scratch space).
    // data: the n samples, viewed as n/2 complex values, transformed in
    // place (so left undefined); out: the n/2 + 1 bins.
    void forward(FloatComplex* data, FloatComplex* out) const;
    // As forward, but adds |X[k]|^2 of the n/2 + 1 bins to power instead of
    // writing them, DC and Nyquist times edgeScale: the squares come
    // straight from the split, in double, with no root taken and undone.
    void addPowers(FloatComplex* data, float edgeScale, double* power) const;
    // Frees the library's tables for this size in the calling thread.
    void release(FloatComplex* data) const;

private:
    // The transform and the split into planar halves: X[1..q] in the
    // scratch's xr/xi, X[m-1] down to X[q] in yr/yi (q = n/4, m = n/2).
    void split(FloatComplex* data) const;
    int halfOrder_;
    int half_;
    std::vector<float> cos_, sin_;  // e^(-2 pi i k/n) for k = 0..n/4
    mutable std::vector<float> scratch_;  // the split's pairs, 8 x n/4
};
