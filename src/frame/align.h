// Address alignment tests for the kernels that peel elements until a source
// or destination reaches a vector boundary. Internal linkage like the other
// shared primitives: each source compiles its own copy with its own flags.
#pragma once

#include <stdint.h>

namespace zeb {
namespace {

// p is a multiple of `bytes`, a power of two.
inline bool alignedTo(const void* p, uintptr_t bytes) {
    return (reinterpret_cast<uintptr_t>(p) & (bytes - 1)) == 0;
}
inline bool aligned16(const void* p) { return alignedTo(p, 16); }
inline bool aligned8(const void* p) { return alignedTo(p, 8); }

}  // namespace
}  // namespace zeb
