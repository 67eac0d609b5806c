// A thread that exists before the testing library is loaded has no context
// until its first call, and that call gives it one with the creation values.
//   thread_before_load status   first call: a testing hook that reads the status
//   thread_before_load export   first call: zebsbFloatToInt, which sets it
#include <HalvoZEB.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "context_check.h"
#include "dynlib.h"

namespace {

using PeekContext = void*(ZEBAPI*)(void);
using GetStatus = int(ZEBAPI*)(void);
using FloatToInt = void(ZEBAPI*)(const float*, void*, int32_t, int32_t, int32_t);

std::atomic<int> g_stage{0};  // 1: worker running, 2: loaded, 3: worker done
PeekContext g_peek = nullptr;
GetStatus g_getStatus = nullptr;
FloatToInt g_floatToInt = nullptr;
ErrorHandler g_defaultHandler = nullptr;
bool g_exportFirst = false;
bool g_ok = true;

void check(bool condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "FAIL: %s\n", what);
        g_ok = false;
    }
}

void worker() {
    g_stage = 1;
    while (g_stage.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    check(g_peek() == nullptr, "the thread has a context before its first call");
    if (g_exportFirst) {
        const float src[4] = {1.4f, 2.6f, -0.5f, 300.0f};
        unsigned char dst[4] = {9, 9, 9, 9};
        g_floatToInt(src, dst, 4, 8, CVRT_ROUND_NEAREST | CVRT_UNSIGNED | CVRT_SATURATE);
        const unsigned char expected[4] = {1, 3, 0, 255};
        check(memcmp(dst, expected, 4) == 0, "zebsbFloatToInt gave wrong bytes");
        void* context = g_peek();
        check(context != nullptr, "no context after the first call");
        check(hasCreationValues(context, g_defaultHandler, "worker after zebsbFloatToInt"),
              "the new context lacks the creation values");
        check(g_getStatus() == 0, "status is not 0");
    } else {
        check(g_getStatus() == 0, "the first status read is not 0");
        void* context = g_peek();
        check(context != nullptr, "no context after the first call");
        check(hasCreationValues(context, g_defaultHandler, "worker after the status read"),
              "the new context lacks the creation values");
    }
    g_stage = 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (strcmp(argv[1], "status") != 0 && strcmp(argv[1], "export") != 0)) {
        fprintf(stderr, "usage: thread_before_load status|export\n");
        return 2;
    }
    g_exportFirst = strcmp(argv[1], "export") == 0;
    // The worker must be running before the load: a Windows thread that has
    // been created but not yet started gets the thread attach of every
    // library loaded in the meantime.
    std::thread thread(worker);
    while (g_stage.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    dynlib::Handle library = dynlib::open(ZEB_TESTING_LIBRARY);
    if (library == nullptr) {
        fprintf(stderr, "FAIL: cannot load %s: %s\n", ZEB_TESTING_LIBRARY, dynlib::lastError());
        g_stage = 2;
        thread.join();
        return 1;
    }
    g_peek = dynlib::require<PeekContext>(library, "zebTestPeekThreadContext");
    g_getStatus = dynlib::require<GetStatus>(library, "zebTestGetStatus");
    g_floatToInt = dynlib::require<FloatToInt>(library, "zebsbFloatToInt");

    // The loading thread got its context during the load.
    void* own = g_peek();
    check(own != nullptr, "the loading thread has no context after the load");
    check(hasCreationValues(own, nullptr, "loading thread"), "the loading thread's context");
    if (own != nullptr) g_defaultHandler = static_cast<zeb::ThreadContext*>(own)->errorHandler;

    g_stage = 2;
    thread.join();
    check(g_stage.load() == 3, "the worker did not finish");
    printf("%s\n", g_ok ? "PASS" : "FAILED");
    return g_ok ? 0 : 1;
}
