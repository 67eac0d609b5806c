/*
 * Catches stray accesses in two ways: page protection, where the processor faults at the access
 * itself, and canary bytes, which show a stray write only when the caller asks afterwards. Both
 * constructors either set their memory up completely or abort the process, so the other members
 * never meet a failed allocation. The checks of both classes go through changedByte, where a null
 * result means that the range is unchanged. untouchedExcept is meaningful only after fill with the
 * same value.
 */
#include "guard_pages.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <sys/mman.h>
#  include <unistd.h>
#endif

namespace zebtest {

namespace {
size_t pageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Guarded memory that cannot be had leaves nothing to test.
[[noreturn]] void unavailable(const char* what) {
    fprintf(stderr, "guarded memory: %s failed\n", what);
    abort();
}
}  // namespace

const unsigned char* changedByte(const unsigned char* from, const unsigned char* to,
                                 unsigned char value, bool downwards) {
    if (downwards) {
        // q is one past the candidate and is decremented before the read, so `to` itself is never
        // read and an empty range gives nullptr.
        for (const unsigned char* q = to; q > from;)
            if (*--q != value) return q;
        return nullptr;
    }
    for (const unsigned char* q = from; q < to; ++q)
        if (*q != value) return q;
    return nullptr;
}

GuardPages::GuardPages(size_t bytes) {
    const size_t page = pageSize();
    // Rounds up to whole pages: 5000 bytes on 4096-byte pages give 9095 / 4096 * 4096 = 8192.
    const size_t body = (bytes + page - 1) / page * page;
    mappingBytes_ = body + 2 * page;
#if defined(_WIN32)
    mapping_ = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, mappingBytes_, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
    if (mapping_ == nullptr) unavailable("VirtualAlloc");
    DWORD old;
    if (!VirtualProtect(mapping_ + page, body, PAGE_READWRITE, &old)) unavailable("VirtualProtect");
#else
    void* mapping = mmap(nullptr, mappingBytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) unavailable("mmap");
    mapping_ = static_cast<unsigned char*>(mapping);
    if (mprotect(mapping_ + page, body, PROT_READ | PROT_WRITE) != 0) unavailable("mprotect");
#endif
    begin_ = mapping_ + page;
    end_ = begin_ + body;
}

GuardPages::~GuardPages() {
#if defined(_WIN32)
    VirtualFree(mapping_, 0, MEM_RELEASE);
#else
    munmap(mapping_, mappingBytes_);
#endif
}

void GuardPages::fill(unsigned char value) const { memset(begin_, value, size()); }

bool GuardPages::untouchedExcept(const void* p, size_t bytes, unsigned char value) const {
    const auto* first = static_cast<const unsigned char*>(p);
    return changedByte(begin_, first, value) == nullptr &&
           changedByte(first + bytes, end_, value) == nullptr;
}

GuardedBytes::GuardedBytes(size_t bytes, size_t offsetBytes) : bytes_(bytes) {
    // Aligning up skips at most 31 bytes, which the extra 32 absorb, so a full kGuard remains on
    // both sides of the data at any address malloc returns.
    const size_t total = kGuard + 32 + offsetBytes + bytes + kGuard;
    block_ = static_cast<unsigned char*>(malloc(total));
    if (block_ == nullptr) unavailable("malloc");
    memset(block_, kCanary, total);
    uintptr_t base = (reinterpret_cast<uintptr_t>(block_) + kGuard + 31) & ~uintptr_t{31};
    data_ = reinterpret_cast<unsigned char*>(base + offsetBytes);
    memset(data_, 0, bytes);
}

GuardedBytes::~GuardedBytes() { free(block_); }

bool GuardedBytes::intact() const {
    return changedByte(data_ - kGuard, data_, kCanary) == nullptr &&
           changedByte(data_ + bytes_, data_ + bytes_ + kGuard, kCanary) == nullptr;
}

}  // namespace zebtest
