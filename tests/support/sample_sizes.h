// How large the random sets of the bit-exact tests are. Natively they are
// large (millions of inputs on the fast references); under an emulated
// processor (the processor-model suites set ZEB_EXPECT_CLASS), under
// valgrind and in the sanitizer builds the same tests run on a fraction, so
// that those suites stay cheap.
#pragma once

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

namespace zebtest {

inline bool slowEnvironment() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    if (getenv("ZEB_EXPECT_CLASS") != nullptr) return true;
    const char* preload = getenv("LD_PRELOAD");
    return preload != nullptr && strstr(preload, "vgpreload") != nullptr;
#endif
}

// `native` inputs natively, a 64th of them (at least `floor`) elsewhere.
inline size_t sampleCount(size_t native, size_t floor = 256) {
    if (!slowEnvironment()) return native;
    const size_t reduced = native / 64;
    return reduced < floor ? floor : reduced;
}

}  // namespace zebtest
