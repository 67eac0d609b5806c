// Reading and setting the SSE and x87 state from the tests. Inline assembly
// only, so a test source needs no SSE code generation; call the MXCSR
// functions only when processorHasSse().
#pragma once

#include <stdint.h>
#include <string.h>

#include "testing_hooks.h"

namespace cvrttest {

inline bool processorHasSse() {
    const int processorClass = zebTestProcessorClass();
    return sizeof(void*) == 8 || processorClass == 4 || processorClass == 5;
}

inline uint32_t readMxcsr() {
    uint32_t value;
    __asm__ volatile("stmxcsr %0" : "=m"(value));
    return value;
}

inline void writeMxcsr(uint32_t value) { __asm__ volatile("ldmxcsr %0" : : "m"(value)); }

// The MXCSR bits this processor accepts (denormals-are-zero is missing on
// early SSE processors); fxsave needs only FXSR, which every SSE part has.
inline uint32_t mxcsrMask() {
    alignas(16) unsigned char area[512] = {};
    __asm__ volatile("fxsave %0" : "=m"(area));
    uint32_t mask;
    memcpy(&mask, area + 28, sizeof mask);
    return mask != 0 ? mask : 0xFFBF;
}

// The x87 tag word: 0xFFFF when every register is empty (MMX state released).
inline uint16_t x87TagWord() {
    uint16_t environment[14];
    __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment));
    return environment[4];
}

// Whether an invalid conversion raises the MXCSR invalid flag here. Real
// processors do; valgrind, for one, does not model the exception flags.
inline bool sseExceptionFlagsModeled() {
    static const bool modeled = [] {
        if (!processorHasSse()) return false;
        const uint32_t saved = readMxcsr();
        writeMxcsr(0x1F80);
        const float big = 1e10f;
        int32_t converted;
        __asm__ volatile("cvtss2si %1, %0" : "=r"(converted) : "m"(big));
        const uint32_t after = readMxcsr();
        writeMxcsr(saved);
        return (after & 1) != 0;
    }();
    return modeled;
}

}  // namespace cvrttest
