// Fault injection and observation points of the testing library. In the
// release library every query answers "no" and costs nothing.
#pragma once

#include "dispatch.h"

namespace zeb::testing {

// What a CPUID instruction returns in its four registers.
struct CpuidRegisters {
    uint32_t eax, ebx, ecx, edx;
};

#if defined(ZEB_TESTING)
bool injectingCpuid();
bool injectedCpuid(uint32_t leaf, CpuidRegisters& registers);
bool captureTierErrorBox(const char* text, const char* caption);
bool failNextContextAllocation();
bool failNextAllocation();
bool forcingSse2Kernels();
#else
inline bool injectingCpuid() { return false; }
inline bool injectedCpuid(uint32_t, CpuidRegisters&) { return false; }
inline bool captureTierErrorBox(const char*, const char*) { return false; }
inline bool failNextContextAllocation() { return false; }
inline bool failNextAllocation() { return false; }
inline bool forcingSse2Kernels() { return false; }
#endif

}  // namespace zeb::testing
