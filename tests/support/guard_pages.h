// Guarded memory shared by the tests and the fuzzer.
//
// GuardPages: a readable and writable region with inaccessible pages on both
// sides, so that any access just outside a vector placed flush against either
// end faults at once.
// GuardedBytes: a heap block with canary bytes around the data, for the many
// tests that only need to see whether a call wrote outside its vector.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zebtest {

// The byte every canary holds.
constexpr unsigned char kCanary = 0xA5;

// The first byte of [from, to) that is not `value` (scanning down from
// to - 1 when `downwards`, so that the one nearest `to` is found), or nullptr.
const unsigned char* changedByte(const unsigned char* from, const unsigned char* to,
                                 unsigned char value, bool downwards = false);

class GuardPages {
  public:
    explicit GuardPages(size_t bytes);
    ~GuardPages();
    GuardPages(const GuardPages&) = delete;
    GuardPages& operator=(const GuardPages&) = delete;

    // The readable region: `bytes` rounded up to whole pages.
    unsigned char* begin() const { return begin_; }
    unsigned char* end() const { return end_; }
    size_t size() const { return static_cast<size_t>(end_ - begin_); }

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

// `bytes` zeroed bytes starting `offsetBytes` past a 32-byte boundary, with
// canary bytes before and after. intact() says whether the canaries survived.
class GuardedBytes {
  public:
    GuardedBytes(size_t bytes, size_t offsetBytes);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    void* data() const { return data_; }
    bool intact() const;

  private:
    static constexpr size_t kGuard = 64;
    unsigned char* block_;
    unsigned char* data_;
    size_t bytes_;
};

}  // namespace zebtest
