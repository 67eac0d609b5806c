#include "transform/real_fft.h"

#include <math.h>

#include <algorithm>
#include <complex>
#include <map>

namespace {

// Bins handled per pass: the planar copies of a pass stay in the first
// level cache.
constexpr int64_t kChunk = 256;

// Bins k and m - k come from the same pair Z[k], Z[m - k]: with
//   E = (Z[k] + conj Z[m-k]) / 2,  O = (Z[k] - conj Z[m-k]) / 2i,
// X[k] = E + w^k O and X[m-k] = conj(E - w^k O). Written as a loop over
// separate arrays of parameters, which the compiler may take to be
// distinct, so that it vectorises.
void combine(const float* __restrict ar, const float* __restrict ai, const float* __restrict br,
             const float* __restrict bi, const float* __restrict cs, const float* __restrict sn, int64_t count,
             float* __restrict xr, float* __restrict xi, float* __restrict yr, float* __restrict yi) {
    for (int64_t i = 0; i < count; ++i) {
        const float er = 0.5f * (ar[i] + br[i]), ei = 0.5f * (ai[i] - bi[i]);
        const float orr = 0.5f * (ai[i] + bi[i]), oi = 0.5f * (br[i] - ar[i]);
        const float tr = cs[i] * orr + sn[i] * oi, ti = cs[i] * oi - sn[i] * orr;
        xr[i] = er + tr;
        xi[i] = ei + ti;
        yr[i] = er - tr;
        yi[i] = ti - ei;
    }
}

// Complex values z[0..count) into their real and imaginary parts.
void deinterleave(const float* __restrict z, int64_t count, float* __restrict re, float* __restrict im) {
    for (int64_t i = 0; i < count; ++i) {
        re[i] = z[2 * i];
        im[i] = z[2 * i + 1];
    }
}

void interleave(const float* __restrict re, const float* __restrict im, int64_t count, float* __restrict z) {
    for (int64_t i = 0; i < count; ++i) {
        z[2 * i] = re[i];
        z[2 * i + 1] = im[i];
    }
}

void reverse(const float* __restrict from, int64_t count, float* __restrict to) {
    for (int64_t i = 0; i < count; ++i) to[i] = from[count - 1 - i];
}

// re^2 + im^2 of count values added to sum, in double.
void addSquares(const float* __restrict re, const float* __restrict im, int64_t count, double* __restrict sum) {
    for (int64_t i = 0; i < count; ++i) {
        const double r = re[i], j = im[i];
        sum[i] += r * r + j * j;
    }
}

// The plain product: std::complex's operator* recovers infinities through a
// call per product, which the split has no use for.
using Complex = std::complex<float>;
inline Complex times(Complex a, Complex b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace

RealSplit::RealSplit(int64_t n) : n_(n), m_(n / 2) {
    cos_.resize(static_cast<size_t>(m_ / 2 + 1));
    sin_.resize(static_cast<size_t>(m_ / 2 + 1));
    // In double, so that the split adds no more than rounding of its own.
    for (int64_t k = 0; k <= m_ / 2; ++k) {
        const double angle = 2.0 * 3.14159265358979323846 * k / n;
        cos_[k] = static_cast<float>(cos(angle));
        sin_[k] = static_cast<float>(sin(angle));
    }
}

const RealSplit& RealSplit::forLength(int64_t n) {
    thread_local std::map<int64_t, RealSplit> cache;
    auto found = cache.find(n);
    if (found == cache.end()) found = cache.emplace(n, RealSplit(n)).first;
    return found->second;
}

// Runs the split over k = 1..m/2 a chunk at a time and hands each chunk's
// planar halves to sink(k, count, xr, xi, yr, yi, spare): X[k..k+count) in
// xr/xi, X[m-k] down to X[m-k-count+1] in yr/yi, and two arrays of kChunk
// floats the sink may use. The mirrored pairs go into forward order first
// (loops over a mirrored index do not vectorise; a reversed copy of plain
// floats does).
template <class Sink>
void RealSplit::halves(const FloatComplex* z, Sink&& sink) const {
    const int64_t q = m_ / 2;
    float s[10 * kChunk];
    float *ar = s, *ai = s + kChunk, *br = s + 2 * kChunk, *bi = s + 3 * kChunk;
    float *xr = s + 4 * kChunk, *xi = s + 5 * kChunk, *yr = s + 6 * kChunk, *yi = s + 7 * kChunk;
    float *spareRe = s + 8 * kChunk, *spareIm = s + 9 * kChunk;
    const float* zf = reinterpret_cast<const float*>(z);
    for (int64_t k = 1; k <= q; k += kChunk) {
        const int64_t count = std::min(kChunk, q - k + 1);
        deinterleave(zf + 2 * k, count, ar, ai);                   // Z[k..k+count)
        deinterleave(zf + 2 * (m_ - k - count + 1), count, yr, yi);
        reverse(yr, count, br);                                    // Z[m-k] down
        reverse(yi, count, bi);
        combine(ar, ai, br, bi, cos_.data() + k, sin_.data() + k, count, xr, xi, yr, yi);
        if (k + count - 1 == q) {
            // At k = m/2, w^k = -i: X = Re Z - i Im Z exactly, where the
            // table's cosine is not quite 0.
            const FloatComplex middle = z[q];
            xr[count - 1] = yr[count - 1] = middle.re;
            xi[count - 1] = yi[count - 1] = -middle.im;
        }
        sink(k, count, xr, xi, yr, yi, spareRe, spareIm);
    }
}

void RealSplit::forward(const FloatComplex* z, FloatComplex* x) const {
    const FloatComplex z0 = z[0];
    x[0] = FloatComplex{z0.re + z0.im, 0.0f};
    x[m_] = FloatComplex{z0.re - z0.im, 0.0f};
    float* out = reinterpret_cast<float*>(x);
    const int64_t m = m_;
    halves(z, [out, m](int64_t k, int64_t count, const float* xr, const float* xi, const float* yr,
                       const float* yi, float* re, float* im) {
        interleave(xr, xi, count, out + 2 * k);  // X[k..k+count)
        reverse(yr, count, re);                  // X[m-k-count+1..m-k]
        reverse(yi, count, im);
        interleave(re, im, count, out + 2 * (m - k - count + 1));
    });
}

void RealSplit::addPowers(const FloatComplex* z, float edgeScale, double* power) const {
    const FloatComplex z0 = z[0];
    const double dc = static_cast<double>(edgeScale) * (z0.re + z0.im);
    const double nyquist = static_cast<double>(edgeScale) * (z0.re - z0.im);
    power[0] += dc * dc;
    power[m_] += nyquist * nyquist;
    const int64_t m = m_, q = m_ / 2;
    halves(z, [power, m, q](int64_t k, int64_t count, const float* xr, const float* xi, const float* yr,
                            const float* yi, float* re, float* im) {
        // X[m/2] is in both halves; the mirrored one adds it.
        addSquares(xr, xi, k + count - 1 == q ? count - 1 : count, power + k);
        reverse(yr, count, re);
        reverse(yi, count, im);
        addSquares(re, im, count, power + (m - k - count + 1));
    });
}

void RealSplit::inverse(const FloatComplex* bins, int64_t step, FloatComplex* packed, float factor) const {
    const Complex* X = reinterpret_cast<const Complex*>(bins);
    Complex* z = reinterpret_cast<Complex*>(packed);
    const int64_t m = m_;
    const float first = X[0].real(), last = X[m * step].real();
    z[0] = Complex(factor * (first + last), factor * (first - last));
    if (m < 2) return;
    const Complex i(0.0f, 1.0f);
    for (int64_t k = 1; k < m - k; ++k) {
        const Complex w(cos_[k], -sin_[k]);
        const Complex a = X[k * step], b = X[(m - k) * step];
        const Complex even = factor * (a + std::conj(b));
        const Complex odd = times(factor * (a - std::conj(b)), std::conj(w));
        const Complex oddMirror = times(factor * (b - std::conj(a)), -w);
        z[k] = even + times(i, odd);
        z[m - k] = std::conj(even) + times(i, oddMirror);
    }
    z[m / 2] = 2.0f * factor * std::conj(X[(m / 2) * step]);
}

RealFft::RealFft(int order) : halfOrder_(order - 1), split_(int64_t{1} << order) {}

void RealFft::release(FloatComplex* data) const {
    // The thread's context frees its tables only when the thread ends.
    zebcFft(data, halfOrder_, FFT_RELEASE);
}

void RealFft::forward(FloatComplex* data, FloatComplex* out) const {
    zebcFft(data, halfOrder_, FFT_FORWARD);
    split_.forward(data, out);
}

void RealFft::addPowers(FloatComplex* data, float edgeScale, double* power) const {
    zebcFft(data, halfOrder_, FFT_FORWARD);
    split_.addPowers(data, edgeScale, power);
}
