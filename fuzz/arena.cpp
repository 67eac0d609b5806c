#include "arena.h"

#include <sanitizer/asan_interface.h>
#include <stdlib.h>
#include <string.h>

namespace zebfuzz {

GuardedRegion::GuardedRegion(size_t bodyBytes)
    : pages_(bodyBytes), body_(pages_.begin()), bodyBytes_(pages_.size()) {}

GuardedRegion::~GuardedRegion() { ASAN_UNPOISON_MEMORY_REGION(body_, bodyBytes_); }

uint8_t* GuardedRegion::place(size_t bytes, bool atEnd, size_t offset) const {
    if (bytes + offset > bodyBytes_) abort();
    return atEnd ? body_ + bodyBytes_ - bytes : body_ + offset;
}

void GuardedRegion::window(uint8_t* p, size_t bytes, uint8_t** lo, uint8_t** hi) const {
    *lo = p - body_ > static_cast<ptrdiff_t>(kWindow) ? p - kWindow : body_;
    *hi = body_ + bodyBytes_ - (p + bytes) > static_cast<ptrdiff_t>(kWindow)
              ? p + bytes + kWindow
              : body_ + bodyBytes_;
}

void GuardedRegion::arm(uint8_t* p, size_t bytes, bool poisonVector) const {
    ASAN_UNPOISON_MEMORY_REGION(body_, bodyBytes_);
    uint8_t *lo, *hi;
    window(p, bytes, &lo, &hi);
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
    uint8_t *lo, *hi;
    window(p, bytes, &lo, &hi);
    // The changed byte nearest the vector on either side.
    const unsigned char* q = zebtest::changedByte(lo, p, kCanary, true);
    if (q == nullptr) q = zebtest::changedByte(p + bytes, hi, kCanary);
    if (q == nullptr) return true;
    *changed = q - p;
    return false;
}

}  // namespace zebfuzz
