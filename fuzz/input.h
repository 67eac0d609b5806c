// The fuzzer's input format: a sequence of calls, each decoded from a fixed
// record followed by a few explicitly placed element values. The bulk of each
// vector comes from a seeded generator, so that a few bytes describe vectors
// of thousands of elements.
//
// Call record (little-endian), CallRecord::kBytes bytes:
//   op        1  export, modulo kOpCount (table order of Op)
//   lenSel    1  length class (see decodeLength)
//   lenRaw    2  raw length bits
//   place     1  bits 0-4 start offset 0..31 bytes (first placement; the
//                second is flush against the trailing guard page), bit 5
//                the second vector is the first (where the export allows it)
//   nulls     1  bit 0 first pointer null, bit 1 second pointer null,
//                bit 2 (zebcFft) every allocation fails during the call
//   opt1      1  FFT order class, integer size class
//   opt2      4  option word: FFT flags, conversion flags, relOp
//   scalarA   5  value descriptor (see decodeValue)
//   scalarB   5  value descriptor
//   seed      4  generator seed for the vector data
//   mode      1  data distribution (DataMode)
//   explicit  1  number k of explicit elements (0..15 used)
//   k times: pos 2 (bit 15: second vector), value descriptor 5
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace zebfuzz {

enum class Op : uint8_t {
    SbSet, CbSet, CbZero, SbCopy, CbCopy,
    SbAdd1, SbSub1, SbMpy1, SbSub2, SbMpy2, CbMpy2, CAdd, CMpy,
    CFft, CbMag, CWinHann, SbLg1, SbExp1,
    SbThresh1, WbThresh1, SMax, SMin, SbFloatToInt,
    SMalloc, CMalloc, Free, GetLibVersion,
    Count
};
constexpr int kOpCount = static_cast<int>(Op::Count);
const char* opName(Op op);

enum DataMode : uint8_t {
    kOrdinary,      // signed, magnitudes 2^-10 .. 2^10
    kMixed,         // ordinary with a quarter from the palette
    kPalette,       // palette only
    kRawBits,       // any 32-bit pattern
    kConversion,    // integers and fractions next to the integer limits
    kPositive,      // [1, 60)
    kExpRange,      // [-100, 100]
    kAnyMode,       // each element picks one of the above
    kModeCount
};

struct Call {
    Op op = Op::SbSet;
    int32_t len = 0;        // the count argument (n, len, length; malloc count)
    uint32_t offset = 0;    // start offset of the first placement, bytes
    bool alias = false;     // the second vector is the first (where allowed)
    bool nullA = false;     // the destination / in-place vector is null
    bool nullB = false;     // the source vector is null
    bool failAllocations = false;  // zebcFft: no table can be allocated
    int32_t order = 0;      // zebcFft
    int32_t flags = 0;      // zebcFft, zebsbFloatToInt
    int32_t intBits = 8;    // zebsbFloatToInt
    int32_t relOp = 0;      // thresholds
    uint32_t scalarA = 0;   // float bits (val, re, thresh; wb: the whole cell)
    uint32_t scalarB = 0;   // float bits (im)
    // Element data as 32-bit patterns: floats, or int16 in the low half.
    // `a` is the destination / in-place vector, `b` the source.
    std::vector<uint32_t> a, b;
};

// Decodes up to kMaxCalls calls; a trailing partial record is ignored.
constexpr int kMaxCalls = 8;
std::vector<Call> decodeCalls(const uint8_t* data, size_t size);

// The palette of interesting float bit patterns.
const std::vector<uint32_t>& palette();
// Interesting 16-bit values.
const std::vector<int16_t>& palette16();

// The vectors of a call: element counts (complex vectors count floats) and
// element sizes in bytes. A count of 0 means the vector is empty (or the call
// has none); its pointer is still passed unless the call makes it null.
size_t countA(const Call& call);
size_t countB(const Call& call);
size_t elementBytesA(const Call& call);
inline size_t elementBytesB(const Call&) { return 4; }
// Whether the call passes a second vector at all.
bool hasB(const Call& call);
// Whether the call's vectors are placed in memory (zebcAdd and zebcMpy take
// their operands by value; the allocators have none).
bool hasA(const Call& call);

}  // namespace zebfuzz
