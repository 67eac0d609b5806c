// A float's bit pattern, read and written through the integer unit: a float
// that passes through the x87 stack has a signalling NaN quieted.
#pragma once

#include <stdint.h>
#include <string.h>

namespace zeb {
namespace {

// Read straight from the float's memory cell (for a parameter, its argument
// cell): the compiler may otherwise copy a float through the x87 stack.
inline uint32_t floatBits(const float& value) {
    uint32_t b;
#if defined(__i386__)
    __asm__("movl %1, %0" : "=r"(b) : "m"(value));
#else
    memcpy(&b, &value, sizeof b);
#endif
    return b;
}

inline uint32_t floatBitsOf(const float* p) {
    uint32_t b;
    memcpy(&b, p, sizeof b);
    return b;
}

inline void storeFloatBits(float* p, uint32_t b) { memcpy(p, &b, sizeof b); }

inline float floatFromBits(uint32_t b) {
    float value;
    memcpy(&value, &b, sizeof value);
    return value;
}

}  // namespace
}  // namespace zeb
