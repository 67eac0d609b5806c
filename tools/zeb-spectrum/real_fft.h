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
    // Frees the library's tables for this size in the calling thread.
    void release(FloatComplex* data) const;

private:
    int halfOrder_;
    int half_;
    std::vector<float> cos_, sin_;  // e^(-2 pi i k/n) for k = 0..n/4
    mutable std::vector<float> scratch_;  // the split's pairs, 8 x n/4
};
