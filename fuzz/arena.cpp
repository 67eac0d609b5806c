#include "arena.h"

#include <sanitizer/asan_interface.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zebfuzz {

GuardedRegion::GuardedRegion(size_t bodyBytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    bodyBytes_ = (bodyBytes + page - 1) / page * page;
    mappingBytes_ = bodyBytes_ + 2 * page;
    void* mapping = mmap(nullptr, mappingBytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        perror("mmap");
        abort();
    }
    mapping_ = static_cast<uint8_t*>(mapping);
    body_ = mapping_ + page;
    if (mprotect(body_, bodyBytes_, PROT_READ | PROT_WRITE) != 0) {
        perror("mprotect");
        abort();
    }
}

GuardedRegion::~GuardedRegion() {
    ASAN_UNPOISON_MEMORY_REGION(body_, bodyBytes_);
    munmap(mapping_, mappingBytes_);
}

uint8_t* GuardedRegion::place(size_t bytes, bool atEnd, size_t offset) const {
    if (bytes + offset > bodyBytes_) abort();
    return atEnd ? body_ + bodyBytes_ - bytes : body_ + offset;
}

void GuardedRegion::arm(uint8_t* p, size_t bytes, bool poisonVector) const {
    ASAN_UNPOISON_MEMORY_REGION(body_, bodyBytes_);
    uint8_t* lo = p - body_ > static_cast<ptrdiff_t>(kWindow) ? p - kWindow : body_;
    uint8_t* hi = body_ + bodyBytes_ - (p + bytes) > static_cast<ptrdiff_t>(kWindow)
                      ? p + bytes + kWindow
                      : body_ + bodyBytes_;
    memset(lo, kCanary, static_cast<size_t>(p - lo));
    memset(p + bytes, kCanary, static_cast<size_t>(hi - (p + bytes)));
    if (poisonVector) {
        ASAN_POISON_MEMORY_REGION(body_, bodyBytes_);
        return;
    }
    // Poisoning works on 8-byte granules: the bytes before an unaligned start
    // stay addressable up to the granule boundary (the canaries cover them);
    // the end is exact.
    ASAN_POISON_MEMORY_REGION(body_, static_cast<size_t>(p - body_));
    ASAN_POISON_MEMORY_REGION(p + bytes, static_cast<size_t>(body_ + bodyBytes_ - (p + bytes)));
}

bool GuardedRegion::disarm(uint8_t* p, size_t bytes, ptrdiff_t* changed) const {
    ASAN_UNPOISON_MEMORY_REGION(body_, bodyBytes_);
    uint8_t* lo = p - body_ > static_cast<ptrdiff_t>(kWindow) ? p - kWindow : body_;
    uint8_t* hi = body_ + bodyBytes_ - (p + bytes) > static_cast<ptrdiff_t>(kWindow)
                      ? p + bytes + kWindow
                      : body_ + bodyBytes_;
    for (uint8_t* q = p - 1; q >= lo; --q)
        if (*q != kCanary) {
            *changed = q - p;
            return false;
        }
    for (uint8_t* q = p + bytes; q < hi; ++q)
        if (*q != kCanary) {
            *changed = q - p;
            return false;
        }
    return true;
}

}  // namespace zebfuzz
