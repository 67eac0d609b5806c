// Helpers of the logarithm and exponential tests: raw bit access to vectors
// (a float passed by value on i686 goes through the x87, which would quiet a
// signalling NaN), ULP distances against a double reference, and a
// reproducible stream of inputs.
#pragma once

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "ulp.h"

namespace elemtest {

inline uint32_t bitsAt(const float* p) {
    uint32_t b;
    memcpy(&b, p, sizeof b);
    return b;
}
inline void setBits(float* p, uint32_t b) { memcpy(p, &b, sizeof b); }

inline float valueOf(uint32_t b) {
    float f;
    memcpy(&f, &b, sizeof f);
    return f;
}

constexpr uint32_t kDefaultNaN = 0xFFC00000u;
constexpr uint32_t kMinusInf = 0xFF800000u;
constexpr uint32_t kPlusInf = 0x7F800000u;
constexpr uint32_t kPlusZero = 0x00000000u;
constexpr uint32_t kOne = 0x3F800000u;

inline bool isNaNBits(uint32_t b) { return (b & 0x7FFFFFFFu) > 0x7F800000u; }

using zebtest::ulpError;

// A 32-bit linear congruential stream: the same inputs on every platform.
class Lcg {
  public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }
    // Uniform in [lo, hi).
    double uniform(double lo, double hi) { return lo + (hi - lo) * (next() >> 8) / 16777216.0; }

  private:
    uint32_t state_;
};

inline std::string describe(int tier, int n, int index, uint32_t input, uint32_t result) {
    std::ostringstream s;
    s.precision(9);
    s << "tier " << tier << ", n " << n << ", index " << index << ", input " << valueOf(input)
      << " (0x" << std::hex << input << "), result " << std::dec << valueOf(result) << " (0x"
      << std::hex << result << ")";
    return s.str();
}

}  // namespace elemtest
