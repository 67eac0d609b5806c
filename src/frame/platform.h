// The few operating-system services the frame needs. The Windows build calls
// the real kernel and user-interface services; the POSIX build supplies a
// small layer of its own with the same behaviour.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zeb::platform {

using TlsIndex = uint32_t;
constexpr TlsIndex kNoTlsIndex = 0xFFFFFFFFu;

// Thread-local storage: one slot per thread for the context pointer. Where
// the system has no thread-detach notice of its own (POSIX), `threadExit`
// runs with a thread's non-null value when the thread ends.
using ThreadExit = void (*)(void* value);
TlsIndex tlsAlloc(ThreadExit threadExit);
void* tlsGetValue(TlsIndex index);
bool tlsSetValue(TlsIndex index, void* value);
void tlsFree(TlsIndex index);

// Zero-filled records for contexts (the system's local heap on Windows).
void* localAllocZeroed(size_t bytes);
void localFree(void* block);

// The load-time failure: beep and a modal box (stderr on POSIX).
void showTierErrorBox(const char* text, const char* caption);

// Ends the process when a context cannot be allocated at first use.
[[noreturn]] void fatalAppExit(const char* text);

// The opt-in report of failed checks: true when the environment holds
// HALVOZEB_REPORT=stderr. Read once, at process attach.
bool reportToStderrRequested();
// Writes the bytes to the process's standard error, unbuffered, so that the
// line is out before a handler ends the process.
void writeStderr(const char* text, size_t length);

}  // namespace zeb::platform
