/* Interposed write(2) for process-level tests, chosen by ZEB_SHORT_WRITES:
 *   stderr        writes to standard error fail with EINTR every other call
 *                 and take one byte at a time otherwise, as a slow pipe or
 *                 a terminal under load may;
 *   enospc:TEXT   writes to a file whose path holds TEXT fail with ENOSPC,
 *                 as on a full disk.
 * Anything else, or unset: writes as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef ssize_t (*write_fn)(int, const void*, size_t);

static write_fn real_write(void) {
    static write_fn real;
    if (real == NULL) real = (write_fn)dlsym(RTLD_NEXT, "write");
    return real;
}

static int path_holds(int fd, const char* text) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) return 0;
    path[length] = '\0';
    return strstr(path, text) != NULL;
}

ssize_t write(int fd, const void* data, size_t size) {
    const char* mode = getenv("ZEB_SHORT_WRITES");
    if (mode != NULL && strcmp(mode, "stderr") == 0 && fd == 2 && size > 0) {
        static int calls;
        if (calls++ % 2 == 0) {
            errno = EINTR;
            return -1;
        }
        return real_write()(fd, data, 1);
    }
    if (mode != NULL && strncmp(mode, "enospc:", 7) == 0 && size > 0 && path_holds(fd, mode + 7)) {
        errno = ENOSPC;
        return -1;
    }
    return real_write()(fd, data, size);
}
