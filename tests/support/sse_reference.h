// Single-precision SSE operations for the bit-exact references of the SSE
// tiers, one instruction each, on float bit patterns (no value passes
// through the x87 on the way). The estimates are the processor's own, so a
// reference that uses them runs the method's arithmetic on the machine under
// test. Call them only where the processor has SSE.
#pragma once

#include <stdint.h>

namespace zebtest::sse {

uint32_t add(uint32_t a, uint32_t b);
uint32_t sub(uint32_t a, uint32_t b);
uint32_t mul(uint32_t a, uint32_t b);
// The reciprocal and reciprocal-square-root estimates (rcpps, rsqrtps).
uint32_t reciprocalEstimate(uint32_t a);
uint32_t reciprocalSqrtEstimate(uint32_t a);
uint32_t sqrt(uint32_t a);
// The packed integer-to-float conversion of one lane.
uint32_t fromInt(int32_t k);

}  // namespace zebtest::sse
