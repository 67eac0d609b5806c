// The per-thread context and the one error routine.
#pragma once

#include "zeb.h"

namespace zeb {

constexpr int kFftOrderSlots = 32;
constexpr int kWorkBufferSlots = 4;

// One per thread, zero-filled at creation; reached through the library's
// thread-local-storage index.
struct ThreadContext {
    int32_t status;
    int32_t errorMode;
    ErrorHandler errorHandler;
    void* bitRevTables[kFftOrderSlots];
    void* largeTwiddleTables[kFftOrderSlots];
    void* twiddleTables[kFftOrderSlots];
    void* splitTwiddleTables[kFftOrderSlots];
    void* reservedTables[2][kFftOrderSlots];  // only ever cleared
    int32_t workBufferCounts[kWorkBufferSlots];
    void* workBuffers[kWorkBufferSlots];
};

ZEB_INTERNAL ThreadContext* getThreadContext();
ZEB_INTERNAL void initThreadContext(ThreadContext* context);
// Frees what the context still caches (FFT tables, work buffers), then the
// record itself. Takes the record explicitly: at thread exit the thread's
// slot may already read null.
ZEB_INTERNAL void releaseThreadContext(ThreadContext* context);
// Frees every FFT table and work buffer the context caches.
ZEB_INTERNAL void releaseContextCache(ThreadContext* context);
// The FFT's release of everything it caches in a context, its tables and
// work buffers (fft/table_cache.cpp): the frame's one hook into the FFT.
ZEB_INTERNAL void releaseFftCache(ThreadContext* context);

ZEB_INTERNAL int32_t getStatus();
ZEB_INTERNAL void setStatus(int32_t status);
ZEB_INTERNAL int32_t getErrorMode();

ZEB_INTERNAL int32_t ZEB_CALL reportError(int32_t status, const char* funcName,
                                          const char* condition, const char* sourceUnit,
                                          int32_t line);
ZEB_INTERNAL int32_t ZEB_CALL defaultErrorHandler(int32_t status, const char* funcName,
                                                  const char* condition,
                                                  const char* sourceUnit, int32_t line);
ZEB_INTERNAL const char* statusText(int32_t status);

}  // namespace zeb

// Reports a failed argument check from the current line of the caller.
#define ZEB_REPORT(status, funcName, condition, sourceUnit) \
    ::zeb::reportError((status), (funcName), (condition), (sourceUnit), __LINE__)
