// The aligned allocator behind zebsMalloc, zebcMalloc, zebFree and the FFT.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "zeb.h"

namespace zeb {

constexpr uintptr_t kBlockAlignment = 32;

// A block whose usable start p is a multiple of 32 with at least `bytes`
// usable from p on; the heap block's start address is stored just below p.
// Null for a negative size, a size whose slack does not fit in pointer
// width, or an exhausted heap. Sizes are computed in pointer width.
ZEB_INTERNAL void* alignedMalloc(intptr_t bytes);
// alignedMalloc(count * elementSize), null when the product overflows.
ZEB_INTERNAL void* alignedMallocElements(intptr_t count, intptr_t elementSize);
// Releases a block of alignedMalloc; null does nothing.
ZEB_INTERNAL void zebFreeBlock(void* block);

}  // namespace zeb
