#include "real_fft.h"

#include <math.h>

RealFft::RealFft(int order) : halfOrder_(order - 1), half_(1 << (order - 1)) {
    const int n = 2 * half_;
    cos_.resize(static_cast<size_t>(half_ / 2 + 1));
    sin_.resize(static_cast<size_t>(half_ / 2 + 1));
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

void RealFft::forward(FloatComplex* data, FloatComplex* out) const {
    zebcFft(data, halfOrder_, FFT_FORWARD);
    const int m = half_;
    const FloatComplex z0 = data[0];
    out[0] = FloatComplex{z0.re + z0.im, 0.0f};
    out[m] = FloatComplex{z0.re - z0.im, 0.0f};
    // Bins k and m - k come from the same pair Z[k], Z[m - k]: with
    //   E = (Z[k] + conj Z[m-k]) / 2,  O = (Z[k] - conj Z[m-k]) / 2i,
    // X[k] = E + w^k O and X[m-k] = conj(E - w^k O), w = e^(-2 pi i/n).
    const float* __restrict z = reinterpret_cast<const float*>(data);
    float* __restrict x = reinterpret_cast<float*>(out);
    const float* __restrict cs = cos_.data();
    const float* __restrict sn = sin_.data();
    for (int k = 1; k <= m / 2; ++k) {
        const int j = m - k;
        const float ar = z[2 * k], ai = z[2 * k + 1], br = z[2 * j], bi = z[2 * j + 1];
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
        const float orr = 0.5f * (ai + bi), oi = 0.5f * (br - ar);
        const float c = cs[k], s = sn[k];
        const float tr = c * orr + s * oi, ti = c * oi - s * orr;
        x[2 * k] = er + tr;
        x[2 * k + 1] = ei + ti;
        x[2 * j] = er - tr;
        x[2 * j + 1] = ti - ei;
    }
}
