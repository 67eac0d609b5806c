#include "real_split.h"

#include <cmath>
#include <map>

namespace halvozeb {
namespace {

// The plain product: std::complex's operator* recovers infinities through a
// call per product, which the split has no use for.
inline Complex times(Complex a, Complex b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace

const std::vector<Complex>& splitTwiddles(int64_t n) {
  thread_local std::map<int64_t, std::vector<Complex>> cache;
  auto& table = cache[n];
  if (table.empty()) {
    int64_t m = n / 2;
    table.resize(static_cast<std::size_t>(m / 2 + 1));
    const double step = -2.0 * 3.14159265358979323846 / static_cast<double>(n);
    for (int64_t k = 0; k <= m / 2; ++k)
      table[k] = Complex(static_cast<float>(std::cos(step * k)), static_cast<float>(std::sin(step * k)));
  }
  return table;
}

void splitForward(Complex* x, int64_t n) {
  const int64_t m = n / 2;
  const Complex z0 = x[0];
  x[0] = Complex(z0.real() + z0.imag(), 0.0f);
  x[m] = Complex(z0.real() - z0.imag(), 0.0f);
  if (m < 2) return;
  const Complex* w = splitTwiddles(n).data();
  auto* v = reinterpret_cast<float*>(x);
  for (int64_t k = 1; k < m - k; ++k) {
    float* lo = v + 2 * k;
    float* hi = v + 2 * (m - k);
    // E[k] = (s, t); O[k] = (u, -r); O[m-k] = (u, r).
    const float s = 0.5f * (lo[0] + hi[0]), t = 0.5f * (lo[1] - hi[1]);
    const float u = 0.5f * (lo[1] + hi[1]), r = 0.5f * (lo[0] - hi[0]);
    const float c = w[k].real(), d = w[k].imag();
    const float p = c * u + d * r, q = d * u - c * r;
    lo[0] = s + p;
    lo[1] = t + q;
    hi[0] = s - p;
    hi[1] = q - t;
  }
  // At k = m/2, w^k = -i: X = Re Z + (-i) Im Z.
  x[m / 2] = std::conj(x[m / 2]);
}

void splitInverse(const Complex* X, int64_t step, Complex* z, int64_t n, float factor) {
  const int64_t m = n / 2;
  const float first = X[0].real(), last = X[m * step].real();
  z[0] = Complex(factor * (first + last), factor * (first - last));
  if (m < 2) return;
  const auto& w = splitTwiddles(n);
  const Complex i(0.0f, 1.0f);
  for (int64_t k = 1; k < m - k; ++k) {
    const Complex a = X[k * step], b = X[(m - k) * step];
    const Complex even = factor * (a + std::conj(b));
    const Complex odd = times(factor * (a - std::conj(b)), std::conj(w[k]));
    const Complex oddMirror = times(factor * (b - std::conj(a)), -w[k]);
    z[k] = even + times(i, odd);
    z[m - k] = std::conj(even) + times(i, oddMirror);
  }
  z[m / 2] = 2.0f * factor * std::conj(X[(m / 2) * step]);
}

}  // namespace halvozeb
