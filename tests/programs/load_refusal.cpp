// Loading the testing library under injected CPUID words (ZEB_TEST_CPUID, set
// by the test):
//   load_refusal refused        words for which no tier fits: the load must be
//                               refused after the tier error box (printed on
//                               stderr by the testing library). On Windows
//                               LoadLibraryA returns null and no TLS index
//                               stays allocated; a shared object cannot refuse
//                               its load, so on Linux the process ends.
//   load_refusal accepted <t>   words of a processor class whose first tier is
//                               t: the load succeeds and binds tier t.
#include <HalvoZEB.h>
#include <stdlib.h>
#include <string.h>

#include "dynlib.h"

namespace {

using BoundTier = int(ZEBAPI*)(void);
using PeekContext = void*(ZEBAPI*)(void);
using GetLibVersion = const LibVersion*(ZEBAPI*)(void);

const char* libraryNameOfTier(int tier) {
    switch (tier) {
        case 0: return "zebgnl.lib";
        case 4: return "zebs1l.lib";
        case 5: return "zebs2l.lib";
        default: return "?";
    }
}

#if defined(_WIN32)
// TlsAlloc hands out the lowest free index, so a probe index allocated and
// freed just before the load is the one the library's attach takes. The
// system DLLs the library imports take indices of their own when they are
// first loaded (and keep them), so they are loaded before the probe.
DWORD probeTlsIndex() {
    LoadLibraryA("user32.dll");
    const DWORD probe = TlsAlloc();
    if (probe != TLS_OUT_OF_INDEXES) TlsFree(probe);
    return probe;
}
#endif

int refused() {
#if defined(_WIN32)
    const DWORD probe = probeTlsIndex();
    if (probe == TLS_OUT_OF_INDEXES) {
        fprintf(stderr, "FAIL: no TLS index for the probe\n");
        return 1;
    }
    HMODULE library = LoadLibraryA(ZEB_TESTING_LIBRARY);
    const DWORD after = TlsAlloc();
    bool ok = true;
    if (library != nullptr) {
        fprintf(stderr, "FAIL: LoadLibraryA(%s) succeeded\n", ZEB_TESTING_LIBRARY);
        ok = false;
    }
    if (after != probe) {
        fprintf(stderr, "FAIL: TLS index %lu is still taken after the refused load (TlsAlloc gave %lu)\n",
                static_cast<unsigned long>(probe), static_cast<unsigned long>(after));
        ok = false;
    }
    if (after != TLS_OUT_OF_INDEXES) TlsFree(after);
    printf("%s\n", ok ? "load refused" : "FAILED");
    return ok ? 0 : 1;
#else
    printf("loading\n");
    fflush(stdout);
    dynlib::Handle library = dynlib::open(ZEB_TESTING_LIBRARY);
    printf("dlopen returned %p (%s)\n", library, library == nullptr ? dynlib::lastError() : "loaded");
    return 0;
#endif
}

int accepted(int tier) {
#if defined(_WIN32)
    const DWORD probe = probeTlsIndex();
#endif
    dynlib::Handle library = dynlib::open(ZEB_TESTING_LIBRARY);
    if (library == nullptr) {
        fprintf(stderr, "FAIL: cannot load %s: %s\n", ZEB_TESTING_LIBRARY, dynlib::lastError());
        return 1;
    }
    const int bound = dynlib::require<BoundTier>(library, "zebTestBoundTier")();
    const LibVersion* version = dynlib::require<GetLibVersion>(library, "zebGetLibVersion")();
    bool ok = true;
    if (bound != tier) {
        fprintf(stderr, "FAIL: tier %d bound, expected %d\n", bound, tier);
        ok = false;
    }
    if (version == nullptr || version->libraryName == nullptr ||
        strcmp(version->libraryName, libraryNameOfTier(tier)) != 0) {
        fprintf(stderr, "FAIL: library name %s, expected %s\n",
                version != nullptr && version->libraryName != nullptr ? version->libraryName : "(null)",
                libraryNameOfTier(tier));
        ok = false;
    }
#if defined(_WIN32)
    // The premise of the refusal test: the attach takes the probe index and
    // keeps the loading thread's context there.
    void* context = dynlib::require<PeekContext>(library, "zebTestPeekThreadContext")();
    if (context == nullptr || TlsGetValue(probe) != context) {
        fprintf(stderr, "FAIL: the loading thread's context is not in TLS index %lu\n",
                static_cast<unsigned long>(probe));
        ok = false;
    }
#endif
    printf("%s\n", ok ? "loaded" : "FAILED");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "refused") == 0) return refused();
    if (argc == 3 && strcmp(argv[1], "accepted") == 0) return accepted(atoi(argv[2]));
    fprintf(stderr, "usage: load_refusal refused | accepted <tier>\n");
    return 2;
}
