#include "real_fft.h"

#include <math.h>

RealFft::RealFft(int order) : halfOrder_(order - 1), half_(1 << (order - 1)) {
    const int n = 2 * half_;
    cos_.resize(static_cast<size_t>(half_ / 2 + 1));
    sin_.resize(static_cast<size_t>(half_ / 2 + 1));
    scratch_.resize(static_cast<size_t>(8 * (half_ / 2)));
    // In double, so that the split adds no more than rounding of its own.
    for (int k = 0; k <= half_ / 2; ++k) {
        const double angle = 2.0 * 3.14159265358979323846 * k / n;
        cos_[k] = static_cast<float>(cos(angle));
        sin_[k] = static_cast<float>(sin(angle));
    }
}

void RealFft::release(FloatComplex* data) const {
    // The thread's context frees its tables only when the thread ends.
    zebcFft(data, halfOrder_, FFT_RELEASE);
}

namespace {

// Bins k and m - k come from the same pair Z[k], Z[m - k]: with
//   E = (Z[k] + conj Z[m-k]) / 2,  O = (Z[k] - conj Z[m-k]) / 2i,
// X[k] = E + w^k O and X[m-k] = conj(E - w^k O), w = e^(-2 pi i/n), for
// k = 1..m/2. Written as a loop over separate arrays of parameters, which
// the compiler may take to be distinct, so that it vectorises.
void combine(const float* __restrict ar, const float* __restrict ai, const float* __restrict br,
             const float* __restrict bi, const float* __restrict cs, const float* __restrict sn, int count,
             float* __restrict xr, float* __restrict xi, float* __restrict yr, float* __restrict yi) {
    for (int i = 0; i < count; ++i) {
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
void deinterleave(const float* __restrict z, int count, float* __restrict re, float* __restrict im) {
    for (int i = 0; i < count; ++i) {
        re[i] = z[2 * i];
        im[i] = z[2 * i + 1];
    }
}

void interleave(const float* __restrict re, const float* __restrict im, int count, float* __restrict z) {
    for (int i = 0; i < count; ++i) {
        z[2 * i] = re[i];
        z[2 * i + 1] = im[i];
    }
}

void reverse(const float* __restrict from, int count, float* __restrict to) {
    for (int i = 0; i < count; ++i) to[i] = from[count - 1 - i];
}

// re^2 + im^2 of count values added to sum, in double.
void addSquares(const float* __restrict re, const float* __restrict im, int count, double* __restrict sum) {
    for (int i = 0; i < count; ++i) {
        const double r = re[i], j = im[i];
        sum[i] += r * r + j * j;
    }
}

}  // namespace

void RealFft::split(FloatComplex* data) const {
    zebcFft(data, halfOrder_, FFT_FORWARD);
    // The mirrored pairs go into forward order first (loops over a mirrored
    // index do not vectorise; a reversed copy of plain floats does), so
    // that the arithmetic runs over plain arrays.
    const int q = half_ / 2;
    float* s = scratch_.data();
    float *ar = s, *ai = s + q, *br = s + 2 * q, *bi = s + 3 * q;
    float *xr = s + 4 * q, *xi = s + 5 * q, *yr = s + 6 * q, *yi = s + 7 * q;
    const float* z = reinterpret_cast<const float*>(data);
    deinterleave(z + 2, q, ar, ai);       // Z[1..q]
    deinterleave(z + 2 * q, q, yr, yi);   // Z[q..m-1]
    reverse(yr, q, br);                   // Z[m-1] down to Z[q]
    reverse(yi, q, bi);
    combine(ar, ai, br, bi, cos_.data() + 1, sin_.data() + 1, q, xr, xi, yr, yi);
}

void RealFft::forward(FloatComplex* data, FloatComplex* out) const {
    split(data);
    const int m = half_;
    const FloatComplex z0 = data[0];
    out[0] = FloatComplex{z0.re + z0.im, 0.0f};
    out[m] = FloatComplex{z0.re - z0.im, 0.0f};
    const int q = m / 2;
    float* s = scratch_.data();
    float *ar = s, *ai = s + q;
    const float *xr = s + 4 * q, *xi = s + 5 * q, *yr = s + 6 * q, *yi = s + 7 * q;
    float* x = reinterpret_cast<float*>(out);
    interleave(xr, xi, q, x + 2);         // X[1..q]
    reverse(yr, q, ar);                   // X[q..m-1]
    reverse(yi, q, ai);
    interleave(ar, ai, q, x + 2 * q);
}

void RealFft::addPowers(FloatComplex* data, float edgeScale, double* power) const {
    split(data);
    const int m = half_;
    const int q = m / 2;
    const FloatComplex z0 = data[0];
    const double dc = static_cast<double>(edgeScale) * (z0.re + z0.im);
    const double nyquist = static_cast<double>(edgeScale) * (z0.re - z0.im);
    power[0] += dc * dc;
    power[m] += nyquist * nyquist;
    float* s = scratch_.data();
    float *ar = s, *ai = s + q;
    const float *xr = s + 4 * q, *xi = s + 5 * q, *yr = s + 6 * q, *yi = s + 7 * q;
    // X[q] is in both halves; forward takes it from the mirrored one, so
    // does this.
    addSquares(xr, xi, q - 1, power + 1);  // X[1..q-1]
    reverse(yr, q, ar);                    // X[q..m-1]
    reverse(yi, q, ai);
    addSquares(ar, ai, q, power + q);
}
