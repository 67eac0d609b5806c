// A pool of threads that live as long as the process, for the batched
// transforms' workers: the library caches its tables per thread, so threads
// that stay keep them from call to call.
#pragma once

#include <cstdint>
#include <functional>

namespace halvozeb {

// Runs work(part) for part = 0..parts-1, part 0 on the calling thread and
// the others on pool threads, and returns when all have returned.
void runParts(int parts, const std::function<void(int)>& work);

// Rows first..first+count-1 of rows split into at most workers parts.
struct RowRange {
  int64_t first;
  int64_t count;
};
RowRange rowsOfPart(int64_t rows, int parts, int part);

}  // namespace halvozeb
