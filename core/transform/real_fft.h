// The forward transform of n real samples as a complex transform of n/2
// (even samples as real parts, odd ones as imaginary parts) and the split
// of that spectrum into the n/2 + 1 bins from DC to Nyquist: half the work
// of transforming them as complex data. With m = n/2 and Z the m-point
// transform, E[k] = (Z[k] + conj Z[m-k]) / 2 and O[k] = (Z[k] - conj Z[m-k]) / 2i
// recombine as X[k] = E[k] + w^k O[k], w = e^(-2 pi i/n). The inverse runs
// the same steps backwards.
#pragma once

#include <HalvoZEB.h>
#include <stdint.h>

#include <vector>

// The split for one length n = 2^order, order 1 or more. Its tables are
// read only, so one serves every thread.
class RealSplit {
public:
    explicit RealSplit(int64_t n);

    int64_t size() const { return n_; }
    // From z[0..m), the m-point transform of the packed samples, writes
    // x[0..m] (another array).
    void forward(const FloatComplex* z, FloatComplex* x) const;
    // As forward, but adds |X[k]|^2 of the m + 1 bins to power instead of
    // writing them, DC and Nyquist times edgeScale: the squares come
    // straight from the split, in double, with no root taken and undone.
    void addPowers(const FloatComplex* z, float edgeScale, double* power) const;
    // From X[0..m] (read with a stride of step elements; the imaginary parts
    // of X[0] and X[m] are ignored, as they are zero for a real signal)
    // writes the m packed values whose m-point inverse transform gives the
    // samples. factor is 1/2 for a scaled inverse and 1 for an unscaled one
    // (n times the signal).
    void inverse(const FloatComplex* x, int64_t step, FloatComplex* z, float factor) const;

    // The calling thread's split of length n, made on first use: building
    // the table of a long transform costs more than the split itself.
    static const RealSplit& forLength(int64_t n);

private:
    template <class Sink>
    void halves(const FloatComplex* z, Sink&& sink) const;
    int64_t n_, m_;
    // e^(-2 pi i k/n) = cos_[k] - i sin_[k] for k = 0..m/2, from double
    // precision rounded once; the rest follow from w^(m-k) = -conj(w^k).
    std::vector<float> cos_, sin_;
};

// The library's complex transform of n/2 and the split, for the blocks of
// one thread.
class RealFft {
public:
    explicit RealFft(int order);  // n = 2^order, order 2 or more

    // data: the n samples, viewed as n/2 complex values, transformed in
    // place (so left undefined); out: the n/2 + 1 bins.
    void forward(FloatComplex* data, FloatComplex* out) const;
    // As forward, adding the bins' powers to power (see RealSplit).
    void addPowers(FloatComplex* data, float edgeScale, double* power) const;
    // Frees the library's tables for this size in the calling thread.
    void release(FloatComplex* data) const;

private:
    int halfOrder_;
    RealSplit split_;
};
