/*
 * Hands out 32-byte aligned blocks from malloc, hiding the heap's own pointer in the word below
 * each block so that zebFreeBlock can recover it; a pointer from elsewhere must not be passed
 * there.
 */
#include "memory.h"

#include <stdlib.h>

#include "testing.h"

namespace zeb {

namespace {
// Alignment slack plus room for the stored start address.
constexpr intptr_t kSlack = static_cast<intptr_t>(kBlockAlignment + sizeof(void*));
}  // namespace

void* alignedMalloc(intptr_t bytes) {
    intptr_t total;
    if (bytes < 0 || __builtin_add_overflow(bytes, kSlack, &total)) return nullptr;
    if (testing::failNextAllocation()) return nullptr;
    void* start = malloc(static_cast<size_t>(total));
    if (start == nullptr) return nullptr;
    // Rounding down loses at most 31 bytes, which leaves room for the pointer. With 8-byte
    // pointers the slack is 40: start 0x1008 gives 0x102F, then 0x1020.
    const uintptr_t p = (reinterpret_cast<uintptr_t>(start) + kSlack - 1) & ~(kBlockAlignment - 1);
    reinterpret_cast<void**>(p)[-1] = start;
    return reinterpret_cast<void*>(p);
}

void* alignedMallocElements(intptr_t count, intptr_t elementSize) {
    intptr_t bytes;
    if (__builtin_mul_overflow(count, elementSize, &bytes)) return nullptr;
    return alignedMalloc(bytes);
}

void zebFreeBlock(void* block) {
    if (block != nullptr) free(static_cast<void**>(block)[-1]);
}

// One release function serves every tier.
void ZEB_CALL tier0::zebFree(void* ptr) { zebFreeBlock(ptr); }

}  // namespace zeb
