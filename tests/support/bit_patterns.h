// A float's bits and back, through memory: a float passed through the x87
// on i686 would have a signalling NaN quieted. Shared by the tests and the
// fuzzer.
#pragma once

#include <stdint.h>
#include <string.h>

namespace zebtest {

inline uint32_t bits(float value) {
    uint32_t b;
    memcpy(&b, &value, sizeof b);
    return b;
}
inline float fromBits(uint32_t b) {
    float value;
    memcpy(&value, &b, sizeof value);
    return value;
}
inline uint64_t bits(double value) {
    uint64_t b;
    memcpy(&b, &value, sizeof b);
    return b;
}

}  // namespace zebtest
