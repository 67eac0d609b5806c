// The identification words of the processor, as CPUID reports them.
#pragma once

#include <stdint.h>

namespace zeb {

struct CpuidWords {
    uint32_t maxLeaf;      // leaf 0, EAX
    uint32_t versionWord;  // leaf 1, EAX
    uint32_t featureWord;  // leaf 1, EDX
    uint32_t leaf1Ecx = 0;  // leaf 1, ECX (OSXSAVE, AVX)
    uint32_t leaf7Ebx = 0;  // leaf 7 subleaf 0, EBX (AVX2), where the processor has leaf 7
};

// Reads CPUID leaf 0 and, when it reports them, leaves 1 and 7. False when the
// processor has no CPUID instruction. The testing library can substitute the
// words (ZEB_TEST_CPUID, read at load).
bool readCpuid(CpuidWords& words);

}  // namespace zeb
