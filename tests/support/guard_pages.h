// A readable and writable region with inaccessible pages on both sides, so
// that any access just outside a vector placed flush against either end
// faults at once.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zebtest {

class GuardPages {
  public:
    explicit GuardPages(size_t bytes);
    ~GuardPages();
    GuardPages(const GuardPages&) = delete;
    GuardPages& operator=(const GuardPages&) = delete;

    // `bytes` bytes starting at the first readable byte.
    void* flushStart(size_t /*bytes*/) const { return begin_; }
    // `bytes` bytes ending at the last readable byte.
    void* flushEnd(size_t bytes) const { return end_ - bytes; }
    // Fills the whole readable region with `value`; untouchedExcept() then
    // says whether everything outside [p, p + bytes) still holds it.
    void fill(unsigned char value) const;
    bool untouchedExcept(const void* p, size_t bytes, unsigned char value) const;

  private:
    unsigned char* mapping_;
    size_t mappingBytes_;
    unsigned char* begin_;
    unsigned char* end_;
};

}  // namespace zebtest
