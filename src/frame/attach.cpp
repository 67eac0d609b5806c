/*
 * Creates and frees the per-thread context as the library loads, threads come and go, and it
 * unloads, around one shared thread-local-storage index that processAttach must allocate first.
 */
#include "attach.h"

#include "context.h"
#include "dispatch.h"
#include "stderr_report.h"
#include "wide.h"

namespace zeb {

namespace {
platform::TlsIndex g_tlsIndex = platform::kNoTlsIndex;
}

platform::TlsIndex tlsIndex() { return g_tlsIndex; }

bool processAttach() {
    readStderrReportSetting();
    g_tlsIndex = platform::tlsAlloc(threadDetach);
    if (g_tlsIndex == platform::kNoTlsIndex) return false;
    // Must precede selectTier, since binding tier 5 also picks its wide or SSE2 kernels.
    readWideSupport();
    if (!selectTier()) return false;
    return threadAttach();
}

bool threadAttach() {
    auto* context = static_cast<ThreadContext*>(platform::localAllocZeroed(sizeof(ThreadContext)));
    if (context == nullptr) return false;
    initThreadContext(context);
    platform::tlsSetValue(g_tlsIndex, context);
    return true;
}

void threadDetach(void* context) {
    if (context != nullptr) releaseThreadContext(static_cast<ThreadContext*>(context));
}

void processDetach() {
    // Also runs after a failed processAttach, which may have obtained no index; the final reset
    // makes a repeated call return here.
    if (g_tlsIndex == platform::kNoTlsIndex) return;
    threadDetach(platform::tlsGetValue(g_tlsIndex));
    platform::tlsSetValue(g_tlsIndex, nullptr);
    platform::tlsFree(g_tlsIndex);
    g_tlsIndex = platform::kNoTlsIndex;
}

}  // namespace zeb
