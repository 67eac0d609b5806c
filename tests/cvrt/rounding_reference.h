// An exact reference for float-to-integer rounding, from the float's bits
// with integer arithmetic only (no floating-point rounding is involved).
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>

#include "HalvoZEB.h"

namespace cvrttest {

enum Mode { kNearest, kZero, kDown, kUp };
constexpr int kModes[] = {kNearest, kZero, kDown, kUp};
constexpr int32_t kModeFlags[] = {CVRT_ROUND_NEAREST, CVRT_ROUND_ZERO, CVRT_ROUND_DOWN,
                                  CVRT_ROUND_UP};
inline const char* modeName(int mode) {
    static const char* const names[] = {"nearest", "zero", "down", "up"};
    return names[mode];
}

// A destination integer type.
struct Target {
    int bits;
    bool isUnsigned;
    int64_t min() const { return isUnsigned ? 0 : -(int64_t{1} << (bits - 1)); }
    int64_t max() const {
        return isUnsigned ? (int64_t{1} << bits) - 1 : (int64_t{1} << (bits - 1)) - 1;
    }
    int bytes() const { return bits / 8; }
    int32_t flags() const { return isUnsigned ? CVRT_UNSIGNED : 0; }
    std::string name() const { return (isUnsigned ? "u" : "s") + std::to_string(bits); }
};
constexpr Target kTargets[] = {{8, false}, {8, true}, {16, false}, {16, true}, {32, false}, {32, true}};

inline uint32_t floatBits(float x) {
    uint32_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}
inline bool isNan(float x) { return (floatBits(x) & 0x7FFFFFFF) > 0x7F800000; }

// x rounded to an integer under `mode`. Magnitudes of 2^40 and more (and the
// infinities) come back as +-2^40, which lies outside every target's range.
inline int64_t referenceRound(float x, int mode) {
    const uint32_t b = floatBits(x);
    const bool negative = (b >> 31) != 0;
    const int biased = static_cast<int>((b >> 23) & 0xFF);
    const int64_t huge = int64_t{1} << 40;
    if (biased == 255) return negative ? -huge : huge;
    const uint64_t mant = (b & 0x7FFFFF) | (biased ? 0x800000u : 0u);
    const int exponent = (biased ? biased : 1) - 150;  // x = mant * 2^exponent
    uint64_t whole;
    bool fraction;      // a nonzero fractional part
    int halfCompare;    // fractional part against 1/2: -1, 0, +1
    if (exponent >= 0) {
        if (exponent > 16) return negative ? -huge : huge;
        whole = mant << exponent;
        fraction = false;
        halfCompare = -1;
    } else if (-exponent >= 40) {
        whole = 0;
        fraction = mant != 0;
        halfCompare = -1;
    } else {
        const int s = -exponent;
        whole = mant >> s;
        const uint64_t rest = mant & ((uint64_t{1} << s) - 1);
        const uint64_t half = uint64_t{1} << (s - 1);
        fraction = rest != 0;
        halfCompare = rest < half ? -1 : rest == half ? 0 : 1;
    }
    switch (mode) {
        case kNearest:
            if (halfCompare > 0 || (halfCompare == 0 && (whole & 1))) ++whole;
            break;
        case kZero: break;
        case kDown:
            if (negative && fraction) ++whole;
            break;
        case kUp:
            if (!negative && fraction) ++whole;
            break;
    }
    const int64_t r = static_cast<int64_t>(whole);
    return negative ? -r : r;
}

// The value stored at element k of a packed destination, widened.
inline int64_t readElement(const void* dst, int k, const Target& t) {
    const unsigned char* p = static_cast<const unsigned char*>(dst) + k * t.bytes();
    switch (t.bits) {
        case 8: return t.isUnsigned ? int64_t{p[0]} : int64_t{static_cast<int8_t>(p[0])};
        case 16: {
            uint16_t v;
            memcpy(&v, p, 2);
            return t.isUnsigned ? int64_t{v} : int64_t{static_cast<int16_t>(v)};
        }
        default: {
            uint32_t v;
            memcpy(&v, p, 4);
            return t.isUnsigned ? int64_t{v} : int64_t{static_cast<int32_t>(v)};
        }
    }
}

}  // namespace cvrttest
