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

bool reportToStderrRequested() {
    // One character more than "stderr" tells a longer value apart.
    char value[8];
    DWORD length = GetEnvironmentVariableA("HALVOZEB_REPORT", value, sizeof value);
    return length == 6 && lstrcmpA(value, "stderr") == 0;
}

void writeStderr(const char* text, size_t length) {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(handle, text, static_cast<DWORD>(length), &written, nullptr);
}

}  // namespace zeb::platform
