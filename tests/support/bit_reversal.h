// The bit reversal of an index, the tests' and the fuzzer's own reading
// (one bit at a time, nothing shared with the library's tables).
#pragma once

#include <stdint.h>

namespace zebtest {

// i with its low `order` bits in reverse order (0 for order 0).
inline uint32_t reverseBits(uint32_t i, int order) {
    uint32_t r = 0;
    for (int b = 0; b < order; ++b) r |= ((i >> b) & 1u) << (order - 1 - b);
    return r;
}

}  // namespace zebtest
