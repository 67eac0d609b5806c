/*
 * Runs elementwise arithmetic, reductions and conversions over caller-owned arrays, one element
 * per iteration. The functions share no state and can be called in any order; many update their
 * destination in place. With a count of zero or less the loops do nothing, but the two reductions
 * still read the first element. The three narrower integer conversions go through one clamping
 * template, while the 32-bit one tests its limits itself.
 */
#include "peers_loops.h"

#include <math.h>

namespace peers {

void set(float value, float* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] = value;
}
void complexSet(float re, float im, FloatComplex* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] = FloatComplex{re, im};
}
void complexZero(FloatComplex* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] = FloatComplex{0.0f, 0.0f};
}
void copy(const float* src, float* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] = src[i];
}
void complexCopy(const FloatComplex* src, FloatComplex* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] = src[i];
}
void add(float value, float* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] += value;
}
void subtract(float value, float* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] -= value;
}
void multiply(float value, float* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] *= value;
}
void subtractVector(const float* value, float* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] -= value[i];
}
void multiplyVector(const float* src, float* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] *= src[i];
}
void complexMultiplyVector(const FloatComplex* src, FloatComplex* dst, int n) {
    for (int i = 0; i < n; ++i) {
        // Both parts go into locals first because im still needs the old dst[i].re. Example:
        // (1+2i)(3+4i) gives re = 3-8 = -5 and im = 4+6 = 10.
        const float re = dst[i].re * src[i].re - dst[i].im * src[i].im;
        const float im = dst[i].re * src[i].im + dst[i].im * src[i].re;
        dst[i] = FloatComplex{re, im};
    }
}
void complexAddScalars(const FloatComplex* a, const FloatComplex* b, FloatComplex* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = FloatComplex{a[i].re + b[i].re, a[i].im + b[i].im};
}
void complexMultiplyScalars(const FloatComplex* a, const FloatComplex* b, FloatComplex* out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = FloatComplex{a[i].re * b[i].re - a[i].im * b[i].im, a[i].re * b[i].im + a[i].im * b[i].re};
}
void magnitude(const FloatComplex* src, float* mag, int n) {
    // The squares are formed in float, so a component beyond about 1.8e19 gives infinity.
    for (int i = 0; i < n; ++i) mag[i] = sqrtf(src[i].re * src[i].re + src[i].im * src[i].im);
}
void multiplyByWindow(const float* window, FloatComplex* buffer, int n) {
    for (int i = 0; i < n; ++i) {
        buffer[i].re *= window[i];
        buffer[i].im *= window[i];
    }
}
void hannWithCosf(FloatComplex* buffer, int n) {
    // Dividing by n - 1 makes the window symmetric, with both end points near zero: n = 5 gives
    // weights of about 0, 0.5, 1, 0.5, 0.
    const float step = 6.28318530717958647692f / static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i) {
        const float w = 0.5f - 0.5f * cosf(step * static_cast<float>(i));
        buffer[i].re *= w;
        buffer[i].im *= w;
    }
}
void floorAt(float* vec, int n, float threshold) {
    // A NaN compares false and so stays in place.
    for (int i = 0; i < n; ++i) vec[i] = vec[i] < threshold ? threshold : vec[i];
}
void floorAt16(int16_t* vec, int n, int16_t threshold) {
    for (int i = 0; i < n; ++i) vec[i] = vec[i] < threshold ? threshold : vec[i];
}
// Needs n >= 1, since vec[0] seeds the result.
float maximum(const float* vec, int n) {
    float m = vec[0];
    for (int i = 1; i < n; ++i) m = vec[i] > m ? vec[i] : m;
    return m;
}
float minimum(const float* vec, int n) {
    float m = vec[0];
    for (int i = 1; i < n; ++i) m = vec[i] < m ? vec[i] : m;
    return m;
}
// Clamps before rounding, so the cast to T always sees an in-range value for ordinary numbers.
// lrintf follows the current rounding mode; by default ties go to even, so 2.5f becomes 2, and
// 300.0f becomes 127 for int8_t.
template <typename T>
void toInt(const float* src, T* dst, int n, float low, float high) {
    for (int i = 0; i < n; ++i) {
        float x = src[i];
        x = x < low ? low : x;
        x = x > high ? high : x;
        dst[i] = static_cast<T>(lrintf(x));
    }
}
void toInt8(const float* src, int8_t* dst, int n) { toInt(src, dst, n, -128.0f, 127.0f); }
void toUint8(const float* src, uint8_t* dst, int n) { toInt(src, dst, n, 0.0f, 255.0f); }
void toInt16(const float* src, int16_t* dst, int n) { toInt(src, dst, n, -32768.0f, 32767.0f); }
void toInt32(const float* src, int32_t* dst, int n) {
    for (int i = 0; i < n; ++i) {
        const float x = src[i];
        // INT32_MAX has no exact float, so clamping to it would yield 2147483648.0f, one too
        // large. Testing against that power of two instead lets through at most 2147483520.0f;
        // -2147483648.0f itself converts exactly.
        dst[i] = x >= 2147483648.0f ? INT32_MAX : x < -2147483648.0f ? INT32_MIN : static_cast<int32_t>(lrintf(x));
    }
}
void log10Scalar(float* vec, int n) {
    // Zero gives -inf and negative values give NaN.
    for (int i = 0; i < n; ++i) vec[i] = log10f(vec[i]);
}
void expScalar(float* vec, int n) {
    for (int i = 0; i < n; ++i) vec[i] = expf(vec[i]);
}

}  // namespace peers
