// Generic thresholds and extrema: one x87 comparison per element.
#include <string.h>

#include "float_bits.h"
#include "vec/kernels.h"

namespace zeb::tier0 {

// A replaced element gets the threshold's bits by an integer store: the x87
// would quieten a signalling NaN on its way through.
void threshFloatKernel(float* vec, int32_t len, uint32_t threshBits, bool floor) {
    const long double thresh = floatFromBits(threshBits);
    if (floor) {
        for (int32_t i = 0; i < len; ++i) {
            const long double x = vec[i];
            if (!(x >= thresh)) memcpy(&vec[i], &threshBits, sizeof threshBits);
        }
    } else {
        for (int32_t i = 0; i < len; ++i) {
            const long double x = vec[i];
            if (x > thresh) memcpy(&vec[i], &threshBits, sizeof threshBits);
        }
    }
}

void threshShortKernel(int16_t* vec, int32_t len, int16_t thresh, bool floor) {
    if (floor) {
        for (int32_t i = 0; i < len; ++i)
            if (vec[i] < thresh) vec[i] = thresh;
    } else {
        for (int32_t i = 0; i < len; ++i)
            if (vec[i] > thresh) vec[i] = thresh;
    }
}

// The extremum is kept by index so that the element comes back unchanged.
// The inner loops only compare: a new extremum is rare, and a conditional
// move would chain every x87 comparison to the one before.
float maxKernel(const float* vec, int32_t len) {
    int32_t best = 0;
    long double m = vec[0];
    for (int32_t i = 0; i < len; ++i) {
        while (i < len && !(static_cast<long double>(vec[i]) > m)) ++i;
        if (i == len) break;
        m = vec[i];
        best = i;
    }
    return vec[best];
}

// "Unless vec[i] >= m": a NaN takes the place of the running minimum, and
// the next element takes the NaN's.
float minKernel(const float* vec, int32_t len) {
    int32_t best = 0;
    long double m = vec[0];
    for (int32_t i = 1; i < len; ++i) {
        while (i < len && static_cast<long double>(vec[i]) >= m) ++i;
        if (i == len) break;
        m = vec[i];
        best = i;
    }
    return vec[best];
}

}  // namespace zeb::tier0
