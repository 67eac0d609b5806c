#include <windows.h>

#include "attach.h"

// The DLL's entry point, called by the system itself: the library links no
// start-up code of the toolchain, which would need a P6 processor (and the
// library has nothing for it to do: no constructors, no TLS variables).
// When process attach fails, the system calls back with DLL_PROCESS_DETACH
// before refusing the load, which releases the index and any context.
extern "C" BOOL WINAPI zebDllEntry(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            return zeb::processAttach() ? TRUE : FALSE;
        case DLL_THREAD_ATTACH:
            zeb::threadAttach();  // a failure leaves the context to the first call
            return TRUE;
        case DLL_THREAD_DETACH:
            if (zeb::tlsIndex() != zeb::platform::kNoTlsIndex) {
                zeb::threadDetach(zeb::platform::tlsGetValue(zeb::tlsIndex()));
                zeb::platform::tlsSetValue(zeb::tlsIndex(), nullptr);
            }
            return TRUE;
        case DLL_PROCESS_DETACH:
            zeb::processDetach();
            return TRUE;
        default:
            return TRUE;
    }
}
