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
    // The tables live in this thread's context, which does not free them.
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

void gather(const float* __restrict z, int m, float* __restrict ar, float* __restrict ai, float* __restrict br,
            float* __restrict bi) {
    for (int k = 1; k <= m / 2; ++k) {
        ar[k - 1] = z[2 * k];
        ai[k - 1] = z[2 * k + 1];
        br[k - 1] = z[2 * (m - k)];
        bi[k - 1] = z[2 * (m - k) + 1];
    }
}

void scatter(const float* __restrict xr, const float* __restrict xi, const float* __restrict yr,
             const float* __restrict yi, int m, float* __restrict x) {
    for (int k = 1; k <= m / 2; ++k) {
        x[2 * k] = xr[k - 1];
        x[2 * k + 1] = xi[k - 1];
        x[2 * (m - k)] = yr[k - 1];
        x[2 * (m - k) + 1] = yi[k - 1];
    }
}

}  // namespace

void RealFft::forward(FloatComplex* data, FloatComplex* out) const {
    zebcFft(data, halfOrder_, FFT_FORWARD);
    const int m = half_;
    const FloatComplex z0 = data[0];
    out[0] = FloatComplex{z0.re + z0.im, 0.0f};
    out[m] = FloatComplex{z0.re - z0.im, 0.0f};
    // Bins k and m - k come from the same pair Z[k], Z[m - k]: with
    //   E = (Z[k] + conj Z[m-k]) / 2,  O = (Z[k] - conj Z[m-k]) / 2i,
    // X[k] = E + w^k O and X[m-k] = conj(E - w^k O), w = e^(-2 pi i/n).
    // The mirrored pairs go into forward order first, so that the
    // arithmetic runs over plain arrays.
    const int q = m / 2;
    float* s = scratch_.data();
    gather(reinterpret_cast<const float*>(data), m, s, s + q, s + 2 * q, s + 3 * q);
    combine(s, s + q, s + 2 * q, s + 3 * q, cos_.data() + 1, sin_.data() + 1, q, s + 4 * q, s + 5 * q, s + 6 * q,
            s + 7 * q);
    scatter(s + 4 * q, s + 5 * q, s + 6 * q, s + 7 * q, m, reinterpret_cast<float*>(out));
}
