// The identification words of the processor, as CPUID reports them.
#pragma once

#include <stdint.h>

namespace zeb {

struct CpuidWords {
    uint32_t maxLeaf;      // leaf 0, EAX
    uint32_t versionWord;  // leaf 1, EAX
    uint32_t featureWord;  // leaf 1, EDX
};

// Reads CPUID leaf 0 and, when it reports one, leaf 1. False when the
// processor has no CPUID instruction. The testing library can substitute the
// words (ZEB_TEST_CPUID, read at load).
bool readCpuid(CpuidWords& words);

}  // namespace zeb
