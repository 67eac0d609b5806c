#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform.h"
#include "testing.h"

namespace zeb::platform {

// POSIX keys are not small integers allocated from a fixed table, but a
// pthread_key_t fits the index, and the key's destructor gives the
// thread-detach step that Windows delivers to the entry point.
TlsIndex tlsAlloc(ThreadExit threadExit) {
    pthread_key_t key;
    if (pthread_key_create(&key, threadExit) != 0) return kNoTlsIndex;
    return static_cast<TlsIndex>(key);
}
void* tlsGetValue(TlsIndex index) { return pthread_getspecific(static_cast<pthread_key_t>(index)); }
bool tlsSetValue(TlsIndex index, void* value) {
    return pthread_setspecific(static_cast<pthread_key_t>(index), value) == 0;
}
void tlsFree(TlsIndex index) { pthread_key_delete(static_cast<pthread_key_t>(index)); }

void* localAllocZeroed(size_t bytes) {
    if (testing::failNextContextAllocation()) return nullptr;
    return calloc(1, bytes);
}
void localFree(void* block) { free(block); }

void showTierErrorBox(const char* text, const char* caption) {
    if (testing::captureTierErrorBox(text, caption)) return;
    fprintf(stderr, "%s: %s\n", caption, text);
}

void fatalAppExit(const char* text) {
    fprintf(stderr, "%s\n", text);
    _Exit(3);
}

bool reportToStderrRequested() {
    const char* value = getenv("HALVOZEB_REPORT");
    return value != nullptr && strcmp(value, "stderr") == 0;
}

void writeStderr(const char* text, size_t length) {
    while (length > 0) {
        ssize_t written = write(STDERR_FILENO, text, length);
        if (written < 0 && errno == EINTR) continue;  // a signal came first: nothing was written
        if (written <= 0) return;  // nowhere to report to: the report is dropped
        text += written;
        length -= static_cast<size_t>(written);
    }
}

}  // namespace zeb::platform
