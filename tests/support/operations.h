// A table of every export that works on vectors, with ordinary in-range
// input, for the tests that run all of them the same way.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "HalvoZEB.h"

namespace zebtest {

// One export with up to two vectors: `a` is read (and, for in-place exports,
// written); `b`, when the export has one, is the separate output.
struct Operation {
    const char* name;
    size_t bytesA;  // per element
    size_t bytesB;  // per element, 0 when there is no second vector
    bool (*acceptsLength)(int len);
    float (*run)(void* a, void* b, int len);  // returns the scalar result, if any
};

extern const Operation kOperations[];
extern const size_t kOperationCount;

// Ordinary in-range data for every export: floats in [1, 60), 16-bit values
// around the threshold.
void fillInput(void* p, size_t elementBytes, int len);

}  // namespace zebtest
