#include "real_split.h"

#include <emmintrin.h>

#include <cmath>
#include <climits>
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
    const int64_t m = n / 2;
    table.resize(static_cast<std::size_t>(m / 2 + 1));
    const double step = -2.0 * 3.14159265358979323846 / static_cast<double>(n);
    for (int64_t k = 0; k <= m / 2; ++k)
      table[k] = Complex(static_cast<float>(std::cos(step * k)), static_cast<float>(std::sin(step * k)));
  }
  return table;
}

void splitForward(const Complex* z, Complex* x, int64_t n) {
  const int64_t m = n / 2;
  const Complex z0 = z[0];
  x[0] = Complex(z0.real() + z0.imag(), 0.0f);
  x[m] = Complex(z0.real() - z0.imag(), 0.0f);
  if (m < 2) return;
  const Complex* w = splitTwiddles(n).data();
  auto* v = reinterpret_cast<float*>(x);
  int64_t k = 1;
  // Two bins from each end at a time, in the same operations as the single
  // bins after them (so the results do not depend on where a bin falls).
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 oddSign = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));
  const __m128 evenSign = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
  const __m128 evenLanes = _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, -1));
  for (; 2 * k + 2 < m; k += 2) {
    const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(z + k));  // Z[k], Z[k+1]
    const __m128 mirror = _mm_loadu_ps(reinterpret_cast<const float*>(z + m - k - 1));
    const __m128 b = _mm_shuffle_ps(mirror, mirror, _MM_SHUFFLE(1, 0, 3, 2));  // Z[m-k], Z[m-k-1]
    const __m128 su = _mm_mul_ps(half, _mm_add_ps(a, b));             // s, u per bin
    const __m128 rt = _mm_mul_ps(half, _mm_sub_ps(a, b));             // r, t per bin
    const __m128 tw = _mm_loadu_ps(reinterpret_cast<const float*>(w + k));  // c, d per bin
    const __m128 twSwapped = _mm_shuffle_ps(tw, tw, _MM_SHUFFLE(2, 3, 0, 1));  // d, c
    const __m128 u = _mm_shuffle_ps(su, su, _MM_SHUFFLE(3, 3, 1, 1));
    const __m128 r = _mm_shuffle_ps(rt, rt, _MM_SHUFFLE(2, 2, 0, 0));
    // (p, q) = (c u + d r, d u - c r)
    const __m128 pq = _mm_add_ps(_mm_mul_ps(u, tw), _mm_xor_ps(_mm_mul_ps(r, twSwapped), oddSign));
    const __m128 st = _mm_or_ps(_mm_and_ps(evenLanes, su), _mm_andnot_ps(evenLanes, rt));
    const __m128 low = _mm_add_ps(st, pq);                                              // (s + p, t + q)
    const __m128 high = _mm_add_ps(_mm_xor_ps(st, oddSign), _mm_xor_ps(pq, evenSign));  // (s - p, q - t)
    _mm_storeu_ps(v + 2 * k, low);
    _mm_storeu_ps(v + 2 * (m - k - 1), _mm_shuffle_ps(high, high, _MM_SHUFFLE(1, 0, 3, 2)));
  }
  for (; k < m - k; ++k) {
    const Complex a = z[k], b = z[m - k];
    // E[k] = (s, t); O[k] = (u, -r); O[m-k] = (u, r).
    const float s = 0.5f * (a.real() + b.real()), t = 0.5f * (a.imag() - b.imag());
    const float u = 0.5f * (a.imag() + b.imag()), r = 0.5f * (a.real() - b.real());
    const float c = w[k].real(), d = w[k].imag();
    const float p = c * u + d * r, q = d * u - c * r;
    x[k] = Complex(s + p, t + q);
    x[m - k] = Complex(s - p, q - t);
  }
  // At k = m/2, w^k = -i: X = Re Z + (-i) Im Z.
  x[m / 2] = std::conj(z[m / 2]);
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
