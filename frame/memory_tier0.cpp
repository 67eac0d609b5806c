#include "memory.h"

namespace zeb::tier0 {

float* ZEB_CALL zebsMalloc(int32_t count) {
    return static_cast<float*>(alignedMallocElements(count, sizeof(float)));
}

FloatComplex* ZEB_CALL zebcMalloc(int32_t count) {
    return static_cast<FloatComplex*>(alignedMallocElements(count, sizeof(FloatComplex)));
}

// One release function serves every tier.
void ZEB_CALL zebFree(void* ptr) { zebFreeBlock(ptr); }

}  // namespace zeb::tier0
