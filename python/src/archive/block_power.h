// The 1 Hz spectrum's blocks: 1 s of samples (n = the sample rate, rarely a
// power of two) through the Hann window of the analysis core's table and an
// exact n-point DFT, |X[k]|^2 for k = 0..n/2 added to a row of double sums.
// Scaling to a density is left to the caller, which knows the window's sum
// of squares. (The Welch blocks of a power-of-two length go through the
// core's WelchAccumulator.)
#pragma once

#include <HalvoZEB.h>

#include "windows/window.h"

#include <complex>
#include <memory>
#include <cstdint>
#include <vector>

namespace halvozeb::archive {

class AlignedComplex {
 public:
  explicit AlignedComplex(int64_t n);
  ~AlignedComplex() { zebFree(data_); }
  AlignedComplex(const AlignedComplex&) = delete;
  AlignedComplex& operator=(const AlignedComplex&) = delete;
  FloatComplex* data() { return data_; }
  const FloatComplex* data() const { return data_; }

 private:
  FloatComplex* data_;
};

// Blocks of any length n >= 2 (the 1 Hz spectrum: n = the sample rate), by
// the chirp transform: X[k] = conj(c[k]) sum_j x[j] conj(c[j]) c[k - j] with
// c[j] = e^(i pi j^2 / n), the sum a circular convolution of a power-of-two
// length m >= 2n - 1 done with two transforms (the chirp's is kept). Exact
// up to float rounding, so the bins are those of an n-point DFT.
class ChirpBlockPower {
 public:
  explicit ChirpBlockPower(int64_t n);
  int64_t length() const { return n_; }
  int64_t bins() const { return n_ / 2 + 1; }
  double windowSquares() const { return windowSquares_; }
  void add(const float* samples, double* sums);
  // Two blocks in one transform, as the real and imaginary parts of one
  // complex block, their spectra parted by the symmetry of a real signal's
  // (X1[k] = (Z[k] + conj Z[n-k]) / 2, X2[k] = (Z[k] - conj Z[n-k]) / 2i).
  void addPair(const float* first, const float* second, double* sums);

 private:
  void convolve(FloatComplex* a);

  int64_t n_;
  int64_t m_;
  int order_;
  std::unique_ptr<Window> window_;
  double windowSquares_ = 0;
  std::vector<std::complex<float>> chirp_;  // c[j], j = 0..n-1
  AlignedComplex chirpSpectrum_;            // transform of c over the circle of m
  AlignedComplex work_;
};

}  // namespace halvozeb::archive
