// Plain C++ loops, the baseline that a compiler makes of each operation at
// -O3 for the x86-64 base instruction set (SSE2, no -march).
#pragma once

#include <stdint.h>

#include <HalvoZEB.h>

namespace peers {

// libmvec's AVX2 variants (_ZGVdN8v_log10f, _ZGVdN8v_expf) over a vector,
// the last n % 8 elements by log10f and expf (peers_avx2.cpp, built with
// -mavx2; call only where the processor has AVX2).
void log10LibmvecAvx2(float* v, int64_t n);
void expLibmvecAvx2(float* v, int64_t n);

void set(float value, float* dst, int n);
void complexSet(float re, float im, FloatComplex* dst, int n);
void complexZero(FloatComplex* dst, int n);
void copy(const float* src, float* dst, int n);
void complexCopy(const FloatComplex* src, FloatComplex* dst, int n);
void add(float value, float* dst, int n);
void subtract(float value, float* dst, int n);
void multiply(float value, float* dst, int n);
void subtractVector(const float* value, float* dst, int n);
void multiplyVector(const float* src, float* dst, int n);
void complexMultiplyVector(const FloatComplex* src, FloatComplex* dst, int n);
void complexAddScalars(const FloatComplex* a, const FloatComplex* b, FloatComplex* out, int n);
void complexMultiplyScalars(const FloatComplex* a, const FloatComplex* b, FloatComplex* out, int n);
void magnitude(const FloatComplex* src, float* mag, int n);
// The Hann window from a table computed once, and recomputed with cosf on
// every call.
void multiplyByWindow(const float* window, FloatComplex* buffer, int n);
void hannWithCosf(FloatComplex* buffer, int n);
void floorAt(float* vec, int n, float threshold);
void floorAt16(int16_t* vec, int n, int16_t threshold);
float maximum(const float* vec, int n);
float minimum(const float* vec, int n);
void toInt8(const float* src, int8_t* dst, int n);  // nearest, saturating
void toInt16(const float* src, int16_t* dst, int n);
void toInt32(const float* src, int32_t* dst, int n);
void toUint8(const float* src, uint8_t* dst, int n);  // nearest, saturating
void log10Scalar(float* vec, int n);
void expScalar(float* vec, int n);

}  // namespace peers
