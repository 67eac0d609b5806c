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

RealFft::~RealFft() {
    // The tables live in this thread's context, which does not free them.
    zebcFft(nullptr, halfOrder_, FFT_RELEASE);
}

void RealFft::forward(FloatComplex* data, FloatComplex* out) const {
    zebcFft(data, halfOrder_, FFT_FORWARD);
    const int m = half_;
    const FloatComplex z0 = data[0];
    out[0] = FloatComplex{z0.re + z0.im, 0.0f};
    out[m] = FloatComplex{z0.re - z0.im, 0.0f};
    // Bins k and m - k come from the same pair Z[k], Z[m - k]:
    //   E = (Z[k] + conj Z[m-k]) / 2,  O = (Z[k] - conj Z[m-k]) / 2i,
    //   X[k] = E + w^k O,  X[m-k] = conj(E) - conj(w^k) conj(O)... written
    // out below with w^k = c - i s and w^(m-k) = -c - i s.
    for (int k = 1; k <= m / 2; ++k) {
        const FloatComplex a = data[k], b = data[m - k];
        const float er = 0.5f * (a.re + b.re), ei = 0.5f * (a.im - b.im);
        const float orr = 0.5f * (a.im + b.im), oi = -0.5f * (a.re - b.re);
        const float c = cos_[k], s = sin_[k];
        // w^k O with w^k = c - i s.
        const float tr = c * orr + s * oi, ti = c * oi - s * orr;
        out[k] = FloatComplex{er + tr, ei + ti};
        out[m - k] = FloatComplex{er - tr, -(ei - ti)};
    }
}
