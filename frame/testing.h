// Fault injection and observation points of the testing library. In the
// release library every query answers "no" and costs nothing.
#pragma once

#include "dispatch.h"

namespace zeb::testing {

#if defined(ZEB_TESTING)
bool injectedCpuid(CpuidWords& words);
bool captureTierErrorBox(const char* text, const char* caption);
bool failNextContextAllocation();
bool failNextAllocation();
#else
inline bool injectedCpuid(CpuidWords&) { return false; }
inline bool captureTierErrorBox(const char*, const char*) { return false; }
inline bool failNextContextAllocation() { return false; }
inline bool failNextAllocation() { return false; }
#endif

}  // namespace zeb::testing
