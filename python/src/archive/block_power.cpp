/*
 * Adds the power spectrum of windowed blocks of n real samples to the caller's double sums, where
 * n need not be a power of two. The constructor prepares the window, the chirp and the chirp's
 * transform once. After that add and addPair load work_ with samples times window and conjugate
 * chirp, convolve turns it into the bins short of one chirp factor, and their squares are summed.
 * Both overwrite work_, so an object serves one call at a time.
 */
#include "block_power.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "windows/window_table.h"

namespace halvozeb::archive {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The smallest order with 2^order >= n, so other lengths round up: a block of 48000 samples asks
// for 95999 points and gets order 17, a circle of 131072.
int log2Exact(int64_t n) {
  int order = 0;
  while ((int64_t{1} << order) < n) ++order;
  return order;
}


}  // namespace

AlignedComplex::AlignedComplex(int64_t n) : data_(nullptr) {
  if (n <= 0 || n > INT32_MAX) throw std::length_error("transform length out of range");
  data_ = zebcMalloc(static_cast<int32_t>(n));
  if (!data_) throw std::bad_alloc();
}

ChirpBlockPower::ChirpBlockPower(int64_t n)
    : n_(n), m_(int64_t{1} << log2Exact(2 * n - 1)), order_(log2Exact(2 * n - 1)),
      window_(makeWindow(WindowChoice{}, static_cast<int>(n))), chirp_(static_cast<std::size_t>(n)),
      chirpSpectrum_(m_), work_(m_) {
  if (n < 3 || !window_ || !window_->ok()) throw std::invalid_argument("the block length must be at least 3");
  windowSquares_ = window_->squareSum();
  // j^2 mod 2n keeps the angle exact for long blocks.
  for (int64_t j = 0; j < n; ++j) {
    const double angle = kPi * static_cast<double>((j * j) % (2 * n)) / static_cast<double>(n);
    chirp_[j] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
  }
  FloatComplex* b = chirpSpectrum_.data();
  for (int64_t j = 0; j < m_; ++j) b[j] = {0.0f, 0.0f};
  // The chirp is even in k - j, so its negative indices are the same values wrapped to the end of
  // the circle. With n = 5 and m = 16, b[4] also goes to b[12].
  for (int64_t j = 0; j < n; ++j) {
    b[j] = {chirp_[j].real(), chirp_[j].imag()};
    if (j > 0) b[m_ - j] = b[j];
  }
  zebcFft(b, order_, FFT_FORWARD);
}

void ChirpBlockPower::convolve(FloatComplex* a) {
  // The tail still holds the previous block's result, which would wrap into this one.
  for (int64_t j = n_; j < m_; ++j) a[j] = {0.0f, 0.0f};
  zebcFft(a, order_, FFT_FORWARD);
  const FloatComplex* b = chirpSpectrum_.data();
  for (int64_t j = 0; j < m_; ++j) {
    const float re = a[j].re * b[j].re - a[j].im * b[j].im;
    const float im = a[j].re * b[j].im + a[j].im * b[j].re;
    a[j] = {re, im};
  }
  zebcFft(a, order_, FFT_INVERSE);
}

void ChirpBlockPower::add(const float* x, double* sums) {
  FloatComplex* a = work_.data();
  for (int64_t j = 0; j < n_; ++j) {
    const float v = x[j] * window_->values()[j];
    a[j] = {v * chirp_[j].real(), -v * chirp_[j].imag()};
  }
  convolve(a);
  // |conj(c[k]) y[k]| = |y[k]|: the last chirp factor does not change the power.
  for (int64_t k = 0; k <= n_ / 2; ++k) {
    const double re = a[k].re, im = a[k].im;
    sums[k] += re * re + im * im;
  }
}

void ChirpBlockPower::addPair(const float* x1, const float* x2, double* sums) {
  FloatComplex* a = work_.data();
  for (int64_t j = 0; j < n_; ++j) {
    const float w = window_->values()[j];
    const float u = x1[j] * w, v = x2[j] * w;
    const float c = chirp_[j].real(), d = chirp_[j].imag();
    a[j] = {u * c + v * d, v * c - u * d};  // (u + iv) conj(c[j])
  }
  convolve(a);
  auto z = [&](int64_t k) {  // Z[k] = conj(c[k]) y[k]
    const float c = chirp_[k].real(), d = chirp_[k].imag();
    return std::complex<float>(a[k].re * c + a[k].im * d, a[k].im * c - a[k].re * d);
  };
  for (int64_t k = 0; k <= n_ / 2; ++k) {
    // Bin 0 is its own mirror: n - 0 would lie past the end of chirp_.
    const std::complex<float> zk = z(k), mirror = std::conj(z(k == 0 ? 0 : n_ - k));
    const std::complex<float> even = zk + mirror, odd = zk - mirror;  // 2 X1[k], 2i X2[k]
    const double er = even.real(), ei = even.imag(), orr = odd.real(), oi = odd.imag();
    // even and odd have twice the size of the two spectra, hence a quarter of their squares.
    sums[k] += 0.25 * (er * er + ei * ei) + 0.25 * (orr * orr + oi * oi);
  }
}

}  // namespace halvozeb::archive
