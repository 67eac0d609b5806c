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
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    // data: the n samples, viewed as n/2 complex values, transformed in
    // place (so left undefined); out: the n/2 + 1 bins.
    void forward(FloatComplex* data, FloatComplex* out) const;

private:
    int halfOrder_;
    int half_;
    std::vector<float> cos_, sin_;  // e^(-2 pi i k/n) for k = 0..n/4
};
