#include "memory.h"

// Tiers 4 and 5 share one copy of the allocators.
namespace zeb::tier4 {

float* ZEB_CALL zebsMalloc(int32_t count) {
    return static_cast<float*>(alignedMallocElements(count, sizeof(float)));
}

FloatComplex* ZEB_CALL zebcMalloc(int32_t count) {
    return static_cast<FloatComplex*>(alignedMallocElements(count, sizeof(FloatComplex)));
}

}  // namespace zeb::tier4
