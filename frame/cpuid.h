#pragma once

#include "dispatch.h"

namespace zeb {

// Reads CPUID leaf 0 and, when it reports one, leaf 1. False when the
// processor has no CPUID instruction. The testing library can substitute the
// words (ZEB_TEST_CPUID, read at load).
bool readCpuid(CpuidWords& words);

}  // namespace zeb
