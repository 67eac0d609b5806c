// A pool of threads for the batched transforms' workers: the library caches
// its tables per thread, so threads that stay keep them from call to call.
// The pool holds at most one thread fewer than the CPUs this process may run
// on (the calling thread is the other), and a thread idle for longer than
// the idle time releases the tables it used and ends.
#pragma once

#include <cstdint>
#include <functional>

namespace halvozeb {

// Runs work(part) for part = 0..parts-1, part 0 on the calling thread and
// the others on pool threads, and returns when all have returned. An
// exception thrown by any part (std::bad_alloc of a scratch vector, a
// thread that cannot be started) is rethrown here, on the calling thread,
// once every part has ended; parts the pool cannot take run on the calling
// thread.
void runParts(int parts, const std::function<void(int)>& work);

// Rows first..first+count-1 of rows split into at most workers parts.
struct RowRange {
  int64_t first;
  int64_t count;
};
RowRange rowsOfPart(int64_t rows, int parts, int part);

// The CPUs this process may run on (its affinity mask), at least 1.
int availableCpus();

// The pool's threads alive now, and the idle time after which they end.
int poolThreads();
void setIdleSeconds(double seconds);
double idleSeconds();

// Records that the calling thread used the tables of 2^order points, so
// that a pool thread releases them before it ends.
void noteTables(int order, bool outBitrev);

}  // namespace halvozeb
