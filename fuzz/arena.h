// Guarded memory for the vectors of one call: a readable region with
// inaccessible pages before and after it. A vector is placed flush against
// the leading page (after an optional offset of 0..31 bytes) or flush against
// the trailing page, so that any access just outside it faults. The rest of
// the region is poisoned for AddressSanitizer, which catches instrumented
// accesses further away, and a canary window around the vector catches
// uninstrumented writes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "guard_pages.h"

namespace zebfuzz {

class GuardedRegion {
  public:
    explicit GuardedRegion(size_t bodyBytes);
    ~GuardedRegion();
    GuardedRegion(const GuardedRegion&) = delete;
    GuardedRegion& operator=(const GuardedRegion&) = delete;

    size_t capacity() const { return pages_.size(); }
    // Start of `bytes` bytes: `offset` bytes past the leading guard page, or
    // ending at the trailing guard page.
    uint8_t* place(size_t bytes, bool atEnd, size_t offset) const;
    // Fills the canary window around [p, p + bytes) and poisons every byte of
    // the region outside it (all of it when `poisonVector` is set).
    void arm(uint8_t* p, size_t bytes, bool poisonVector) const;
    // Unpoisons the region; false (with the offset of the first changed
    // canary byte relative to p) when the canary window was written.
    bool disarm(uint8_t* p, size_t bytes, ptrdiff_t* changed) const;

    static constexpr unsigned char kCanary = zebtest::kCanary;
    static constexpr size_t kWindow = 512;

  private:
    // The canary window [*lo, *hi) around [p, p + bytes), clipped to the region.
    void window(uint8_t* p, size_t bytes, uint8_t** lo, uint8_t** hi) const;

    zebtest::GuardPages pages_;
    uint8_t* body_;
    size_t bodyBytes_;
};

}  // namespace zebfuzz
