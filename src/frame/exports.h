// The one list of the 27 exports. Everything that must agree on them (the
// slot table and dispatch rows, the jump stubs, the per-tier declarations,
// the check of the public prototypes, both .def files and the tests'
// per-export registrations) expands this list. (cmake/Exports.cmake reads
// the lines of the list as text to write the .def files: keep one export to
// a ZEB_EXPORT line, with the name and the three numbers first.)
//
// ZEB_EXPORT(name, ordinal, row, argBytes, result, parameters)
//   ordinal   the export ordinal (the byte order of the names)
//   row       the export's dispatch row and slot index
//   argBytes  stack bytes popped on 32-bit x86 (the stdcall decoration)
//
// Implementation signatures may widen a parameter to its 4-byte cell
// (zebwbThresh1 takes the threshold's whole cell and reads its low half).
#pragma once

#define ZEB_EXPORT_LIST(ZEB_EXPORT)                                                        \
    ZEB_EXPORT(zebFree, 1, 3, 4, void, (void* ptr))                                        \
    ZEB_EXPORT(zebGetLibVersion, 2, 26, 0, const LibVersion*, (void))                      \
    ZEB_EXPORT(zebcAdd, 3, 21, 16, FloatComplex, (FloatComplex a, FloatComplex b))         \
    ZEB_EXPORT(zebcFft, 4, 25, 12, void, (FloatComplex* samps, int32_t order, int32_t flags)) \
    ZEB_EXPORT(zebcMalloc, 5, 2, 4, FloatComplex*, (int32_t count))                        \
    ZEB_EXPORT(zebcMpy, 6, 22, 16, FloatComplex, (FloatComplex a, FloatComplex b))         \
    ZEB_EXPORT(zebcWinHann, 7, 4, 8, void, (FloatComplex* buffer, int32_t n))              \
    ZEB_EXPORT(zebcbCopy, 8, 23, 12, void, (const FloatComplex* src, FloatComplex* dst, int32_t n)) \
    ZEB_EXPORT(zebcbMag, 9, 19, 12, void, (const FloatComplex* src, float* mag, int32_t length)) \
    ZEB_EXPORT(zebcbMpy2, 10, 20, 12, void, (const FloatComplex* src, FloatComplex* dst, int32_t n)) \
    ZEB_EXPORT(zebcbSet, 11, 5, 16, void, (float re, float im, FloatComplex* dst, int32_t n)) \
    ZEB_EXPORT(zebcbZero, 12, 24, 8, void, (FloatComplex* dst, int32_t n))                 \
    ZEB_EXPORT(zebsMalloc, 13, 1, 4, float*, (int32_t count))                              \
    ZEB_EXPORT(zebsMax, 14, 9, 8, float, (const float* vec, int32_t len))                  \
    ZEB_EXPORT(zebsMin, 15, 10, 8, float, (const float* vec, int32_t len))                 \
    ZEB_EXPORT(zebsbAdd1, 16, 17, 12, void, (float val, float* dst, int32_t n))            \
    ZEB_EXPORT(zebsbCopy, 17, 13, 12, void, (const float* src, float* dst, int32_t n))     \
    ZEB_EXPORT(zebsbExp1, 18, 18, 8, void, (float* vec, int32_t len))                      \
    ZEB_EXPORT(zebsbFloatToInt, 19, 7, 20, void,                                           \
               (const float* src, void* dst, int32_t len, int32_t intBits, int32_t flags)) \
    ZEB_EXPORT(zebsbLg1, 20, 11, 8, void, (float* src, int32_t len))                       \
    ZEB_EXPORT(zebsbMpy1, 21, 12, 12, void, (float val, float* dst, int32_t n))            \
    ZEB_EXPORT(zebsbMpy2, 22, 15, 12, void, (const float* src, float* dst, int32_t n))     \
    ZEB_EXPORT(zebsbSet, 23, 0, 12, void, (float val, float* dst, int32_t n))              \
    ZEB_EXPORT(zebsbSub1, 24, 8, 12, void, (float val, float* dst, int32_t n))             \
    ZEB_EXPORT(zebsbSub2, 25, 14, 12, void, (const float* val, float* dst, int32_t n))     \
    ZEB_EXPORT(zebsbThresh1, 26, 16, 16, void,                                             \
               (float* vec, int32_t len, float thresh, int32_t relOp))                     \
    ZEB_EXPORT(zebwbThresh1, 27, 6, 16, void,                                              \
               (int16_t* vec, int32_t len, int32_t thresh, int32_t relOp))

// Implementations that a tier borrows from another; every other export has
// one implementation per tier. ZEB_SHARED(name, tier, from): the column of
// `tier` takes the implementation of tier `from`.
#define ZEB_SHARED_LIST(ZEB_SHARED)                              \
    ZEB_SHARED(zebFree, 4, 0) ZEB_SHARED(zebFree, 5, 0)          \
    ZEB_SHARED(zebcAdd, 4, 0) ZEB_SHARED(zebcAdd, 5, 0)          \
    ZEB_SHARED(zebsMalloc, 5, 4) ZEB_SHARED(zebcMalloc, 5, 4)    \
    ZEB_SHARED(zebcMpy, 5, 4)

namespace zeb {
constexpr int kExportCount = 27;
}
