// Contexts of threads started after the testing library is loaded: each
// thread gets its own context with the creation values (on Windows at thread
// attach, before any call; on Linux, which has no thread attach, at the first
// call), its status stays its own, and the record is released when the thread
// ends, so starting and ending many threads neither crashes nor grows the heap.
#include <HalvoZEB.h>
#include <string.h>

#include <atomic>

#include "context_check.h"
#include "dynlib.h"

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <malloc.h>
#  include <pthread.h>
#endif

namespace {

using PeekContext = void*(ZEBAPI*)(void);
using GetStatus = int(ZEBAPI*)(void);
using SetStatus = void(ZEBAPI*)(int);

PeekContext g_peek = nullptr;
GetStatus g_getStatus = nullptr;
SetStatus g_setStatus = nullptr;
ErrorHandler g_defaultHandler = nullptr;
std::atomic<int> g_failures{0};

constexpr int kRounds = 50;
constexpr int kThreadsPerRound = 20;

void fail(const char* what, int index) {
    if (g_failures.fetch_add(1) < 10) fprintf(stderr, "FAIL: thread %d: %s\n", index, what);
}

void work(int index) {
    void* context = g_peek();
#if defined(_WIN32)
    if (context == nullptr) fail("no context at thread attach", index);
#else
    if (context != nullptr) fail("a context before the first call", index);
    if (g_getStatus() != 0) fail("the first status read is not 0", index);
    context = g_peek();
#endif
    if (!hasCreationValues(context, g_defaultHandler, "new thread")) fail("creation values", index);
    const int status = -1 - index % 14;
    g_setStatus(status);
    if (g_getStatus() != status) fail("the thread's status did not stick", index);
    if (g_peek() != context) fail("the context changed between calls", index);
}

#if defined(_WIN32)
DWORD WINAPI threadMain(void* argument) {
    work(static_cast<int>(reinterpret_cast<intptr_t>(argument)));
    return 0;
}
#else
void* threadMain(void* argument) {
    work(static_cast<int>(reinterpret_cast<intptr_t>(argument)));
    return nullptr;
}
#endif

// Starts `count` threads at once and waits for all of them.
bool runRound(int first, int count) {
#if defined(_WIN32)
    HANDLE threads[kThreadsPerRound];
    for (int i = 0; i < count; ++i) {
        threads[i] = CreateThread(nullptr, 0, threadMain,
                                  reinterpret_cast<void*>(static_cast<intptr_t>(first + i)), 0, nullptr);
        if (threads[i] == nullptr) return false;
    }
    WaitForMultipleObjects(count, threads, TRUE, INFINITE);
    for (int i = 0; i < count; ++i) CloseHandle(threads[i]);
#else
    pthread_t threads[kThreadsPerRound];
    for (int i = 0; i < count; ++i)
        if (pthread_create(&threads[i], nullptr, threadMain,
                           reinterpret_cast<void*>(static_cast<intptr_t>(first + i))) != 0)
            return false;
    for (int i = 0; i < count; ++i) pthread_join(threads[i], nullptr);
#endif
    return true;
}

// Bytes in use on the heap that the contexts come from.
long long heapBytesInUse() {
#if defined(_WIN32)
    HANDLE heap = GetProcessHeap();
    long long bytes = 0;
    PROCESS_HEAP_ENTRY entry;
    entry.lpData = nullptr;
    HeapLock(heap);
    while (HeapWalk(heap, &entry))
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
    HeapUnlock(heap);
    return bytes;
#else
    return static_cast<long long>(mallinfo2().uordblks);
#endif
}

}  // namespace

int main() {
    dynlib::Handle library = dynlib::open(ZEB_TESTING_LIBRARY);
    if (library == nullptr) {
        fprintf(stderr, "FAIL: cannot load %s: %s\n", ZEB_TESTING_LIBRARY, dynlib::lastError());
        return 1;
    }
    g_peek = dynlib::require<PeekContext>(library, "zebTestPeekThreadContext");
    g_getStatus = dynlib::require<GetStatus>(library, "zebTestGetStatus");
    g_setStatus = dynlib::require<SetStatus>(library, "zebTestSetStatus");
    auto* own = static_cast<zeb::ThreadContext*>(g_peek());
    if (own == nullptr || !hasCreationValues(own, nullptr, "loading thread")) return 1;
    g_defaultHandler = own->errorHandler;

    // One round first, so that what the system keeps after its first threads
    // is not counted.
    if (!runRound(0, kThreadsPerRound)) {
        fprintf(stderr, "FAIL: cannot start threads\n");
        return 1;
    }
    const long long before = heapBytesInUse();
    for (int round = 1; round <= kRounds; ++round) {
        if (!runRound(round * kThreadsPerRound, kThreadsPerRound)) {
            fprintf(stderr, "FAIL: cannot start threads in round %d\n", round);
            return 1;
        }
    }
    const long long growth = heapBytesInUse() - before;
    const long long perThread = static_cast<long long>(sizeof(zeb::ThreadContext));
    const int threads = kRounds * kThreadsPerRound;
    printf("%d threads; heap in use grew by %lld bytes (a context record is %lld bytes)\n", threads,
           growth, perThread);
    // Leaked records would add threads * perThread; allow a little for the system.
    if (growth >= 16 * perThread) {
        fprintf(stderr, "FAIL: the heap grew by %lld bytes over %d threads: contexts are not released\n",
                growth, threads);
        g_failures.fetch_add(1);
    }
    if (g_getStatus() != 0) {
        fprintf(stderr, "FAIL: the other threads' statuses reached the loading thread\n");
        g_failures.fetch_add(1);
    }
    if (g_peek() != own) {
        fprintf(stderr, "FAIL: the loading thread's context changed\n");
        g_failures.fetch_add(1);
    }
    printf("%s\n", g_failures.load() == 0 ? "PASS" : "FAILED");
    return g_failures.load() == 0 ? 0 : 1;
}
