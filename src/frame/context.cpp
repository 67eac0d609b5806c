/*
 * Keeps one status, error mode and handler per thread and routes failed checks through them. The
 * first call to getThreadContext on a thread allocates the record, and the status and mode
 * accessors go through it, so even a plain read can allocate. reportError stores the status,
 * offers it to the stderr report and then hands it to the thread's handler, whose result becomes
 * its own.
 */
#include "context.h"

#include <stdlib.h>

#include "attach.h"
#include "platform.h"
#include "stderr_report.h"

namespace zeb {

void initThreadContext(ThreadContext* context) {
    if (context == nullptr) return;
    context->status = StatusOk;
    context->errorMode = 0;
    context->errorHandler = defaultErrorHandler;
}

ThreadContext* getThreadContext() {
    void* slot = platform::tlsGetValue(tlsIndex());
    if (slot != nullptr) return static_cast<ThreadContext*>(slot);
    auto* context = static_cast<ThreadContext*>(platform::localAllocZeroed(sizeof(ThreadContext)));
    if (context == nullptr) platform::fatalAppExit("Problem to allocate memory for TLS ZEB context.");
    // Runs before the slot is set: the record arrives zero-filled, and reportError calls
    // errorHandler without a null check.
    initThreadContext(context);
    platform::tlsSetValue(tlsIndex(), context);
    return context;
}

void releaseContextCache(ThreadContext* context) { releaseFftCache(context); }

void releaseThreadContext(ThreadContext* context) {
    if (context == nullptr) return;
    // Tables and work buffers still cached belong to this thread alone and
    // would be unreachable once the record goes.
    releaseContextCache(context);
    // The thread's slot is left as it was, so a caller whose thread lives on must not use the old
    // pointer again.
    platform::localFree(context);
}

int32_t getStatus() { return getThreadContext()->status; }
void setStatus(int32_t status) { getThreadContext()->status = status; }
int32_t getErrorMode() { return getThreadContext()->errorMode; }

int32_t ZEB_CALL reportError(int32_t status, const char* funcName, const char* condition,
                             const char* sourceUnit, int32_t line) {
    // The two trace codes leave the stored status untouched, so an earlier error survives a trace.
    // StatusOk clears the status and returns before report and handler.
    if (status != StatusBacktrace && status != StatusAutotrace) {
        setStatus(status);
        if (status == StatusOk) return 0;
    }
    // Must precede the handler, which may end the process.
    printReportIfEnabled(status, funcName, condition, sourceUnit, line);
    return getThreadContext()->errorHandler(status, funcName, condition, sourceUnit, line);
}

int32_t ZEB_CALL defaultErrorHandler(int32_t status, const char*, const char*, const char*,
                                     int32_t) {
    // Mode 0, the initial one, exits for trace codes too.
    if (getErrorMode() == 0) exit(1);
    return status;
}

const char* statusText(int32_t status) {
    switch (status) {
        case StatusOk: return "No Error";
        case StatusBacktrace: return "Backtrace";
        case StatusInternalError: return "Internal error (bad state)";
        case StatusNoMemory: return "Out of memory";
        case StatusBadArgument: return "Bad argument";
        case StatusUnsupported: return "Unsupported function";
        case StatusNoConvergence: return "Iteration convergence failed";
        case StatusAutotrace: return "Autotrace call";
        case StatusNullPointer: return "Null pointer";
        case StatusBadPointer: return "Bad pointer";
        case StatusBadDataStructure: return "Bad data structure";
        case StatusBadVectorLength: return "Bad vector length";
        default: return "Unknown error or status code";
    }
}

}  // namespace zeb
