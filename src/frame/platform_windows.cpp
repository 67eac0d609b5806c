#include <windows.h>

#include "platform.h"
#include "testing.h"

namespace zeb::platform {

// Windows reports thread exits to the entry point instead.
TlsIndex tlsAlloc(ThreadExit) { return TlsAlloc(); }
void* tlsGetValue(TlsIndex index) { return TlsGetValue(index); }
bool tlsSetValue(TlsIndex index, void* value) { return TlsSetValue(index, value) != 0; }
void tlsFree(TlsIndex index) { TlsFree(index); }

void* localAllocZeroed(size_t bytes) {
    if (testing::failNextContextAllocation()) return nullptr;
    return LocalAlloc(LPTR, bytes);
}
void localFree(void* block) { LocalFree(block); }

void showTierErrorBox(const char* text, const char* caption) {
    if (testing::captureTierErrorBox(text, caption)) return;
    MessageBeep(MB_ICONHAND);
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONHAND);
}

void fatalAppExit(const char* text) {
    // FatalAppExitA wants a writable copy of its text.
    static char message[64];
    lstrcpyA(message, text);
    FatalAppExitA(0, message);
    ExitProcess(3);  // not reached; FatalAppExitA does not return
}

}  // namespace zeb::platform
