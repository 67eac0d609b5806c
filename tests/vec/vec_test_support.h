// Helpers shared by the threshold and extrema tests.
#pragma once

#include <stdint.h>

#include <random>
#include <vector>

#include "zeb_test.h"

namespace vectest {

// Calls zebsbThresh1 with the threshold given as bits. On 32-bit x86 a float
// argument built by the caller would pass through the x87 stack, which
// quietens a signalling NaN; the bits go into the argument cell directly.
inline void thresh1Bits(float* vec, int32_t len, uint32_t threshBits, int32_t relOp) {
#if defined(__i386__)
    using CellCall = void(ZEBAPI*)(float*, int32_t, uint32_t, int32_t);
    reinterpret_cast<CellCall>(reinterpret_cast<void (*)()>(&zebsbThresh1))(vec, len, threshBits,
                                                                           relOp);
#else
    zebsbThresh1(vec, len, zebtest::fromBits(threshBits), relOp);
#endif
}

// Calls zebwbThresh1 with its threshold's whole 4-byte cell.
inline void wbThresh1Cell(int16_t* vec, int32_t len, int32_t cell, int32_t relOp) {
    using CellCall = void(ZEBAPI*)(int16_t*, int32_t, int32_t, int32_t);
    reinterpret_cast<CellCall>(reinterpret_cast<void (*)()>(&zebwbThresh1))(vec, len, cell, relOp);
}

// Finite, nonzero floats of both signs in [-100, 100].
inline std::vector<float> randomFloats(size_t count, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-100.0f, 100.0f);
    std::vector<float> v(count);
    for (float& x : v) {
        do x = dist(gen);
        while (x == 0.0f);
    }
    return v;
}

inline std::vector<int16_t> randomShorts(size_t count, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(-32768, 32767);
    std::vector<int16_t> v(count);
    for (int16_t& x : v) x = static_cast<int16_t>(dist(gen));
    return v;
}

constexpr uint32_t kPlusZero = 0x00000000u;
constexpr uint32_t kMinusZero = 0x80000000u;
constexpr uint32_t kQuietNaN = 0x7FC00000u;
constexpr uint32_t kPayloadNaN = 0xFFC12345u;  // negative, with a payload
constexpr uint32_t kSignallingNaN = 0x7F800123u;
constexpr uint32_t kPlusInf = 0x7F800000u;
constexpr uint32_t kMinusInf = 0xFF800000u;

}  // namespace vectest
