// zebsMalloc and zebcMalloc, compiled for tier 0 and once more for tiers 4
// and 5, which share that copy.
#include "memory.h"

namespace zeb::ZEB_TIER {

float* ZEB_CALL zebsMalloc(int32_t count) {
    return static_cast<float*>(alignedMallocElements(count, sizeof(float)));
}

FloatComplex* ZEB_CALL zebcMalloc(int32_t count) {
    return static_cast<FloatComplex*>(alignedMallocElements(count, sizeof(FloatComplex)));
}

}  // namespace zeb::ZEB_TIER
