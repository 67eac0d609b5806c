// The TwiddleTable layout of the SSE tiers and their cache parameters.
#include <stdint.h>

#include "fft/fft_internal.h"
#include "fft/kernels.h"

namespace zeb::fft {

void fillSimdTwiddle(FloatComplex* table, const float* sine, int32_t m) {
    const intptr_t n = fftLength(m);
    if (n <= 8) return;
    float* out = reinterpret_cast<float*>(table);
    for (int32_t s = (m % 2 == 0) ? 4 : 5; s <= m; s += 2) {
        const intptr_t length = static_cast<intptr_t>(1) << s;
        const intptr_t stride = n / length;
        for (intptr_t j = 0; j < length / 4; ++j) {
            float* group = out + 24 * (j / 4) + (j % 4);
            const FloatComplex w1 = twiddleFromSine(sine, m, j * stride);
            const FloatComplex w2 = twiddleFromSine(sine, m, 2 * j * stride);
            const FloatComplex w3 = twiddleFromSine(sine, m, 3 * j * stride);
            group[0] = w1.re;
            group[4] = w1.im;
            group[8] = w2.re;
            group[12] = w2.im;
            group[16] = w3.re;
            group[20] = w3.im;
        }
        out += 6 * (length / 4);
    }
}

// Tier 4 keeps tier 0's limits; tier 5 keeps TwiddleTables up to order 14 and
// a tail of the 32768-point transform for its 32768-point blocks.
const TierTables kTier4Tables = {10, 15, 4096, 14, tier0TwiddleBytes, fillSimdTwiddle};
const TierTables kTier5Tables = {14, 16, 8192, 15, tier0TwiddleBytes, fillSimdTwiddle};

}  // namespace zeb::fft
