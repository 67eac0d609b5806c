// The testing library's extra exports (C linkage, the exports' convention).
// The release library has none of these.
#pragma once

#include "zeb.h"

#if defined(_WIN32) && defined(ZEB_BUILDING_LIBRARY)
#  define ZEB_HOOK extern "C" __declspec(dllexport)
#elif defined(_WIN32)
#  define ZEB_HOOK extern "C" __declspec(dllimport)
#else
#  define ZEB_HOOK extern "C" __attribute__((visibility("default")))
#endif

// ZEB_TEST_HOOK(name, argBytes, result, parameters), as in the export list;
// cmake/Exports.cmake reads these lines to write the testing library's .def.
//
// zebTestBindTier: rebinds all 27 slots to `tier`; 0 (slots unchanged) when
//   it lacks a row. The calling thread's FFT tables are released with a
//   successful rebind.
// zebTestSetWidePath: tier 5's kernels become the wide (AVX2) set (`wide`
//   nonzero) or the SSE2 set, now and at every later bind of tier 5; 0 when
//   the wide set was asked for and this processor or system cannot run it.
//   ZEB_TEST_WIDE=0 in the environment asks for the SSE2 set from the load on.
// zebTestWidePath: 1 while tier 5's kernels are the wide set.
// zebTestWideSupported: 1 when CPUID and XGETBV allowed the wide set at load.
// zebTestSetErrorHandler: for the calling thread; null restores the default.
// zebTestProcessorClass: the class of this processor through the real CPUID.
// zebTestFailAllocations: the next `skip` aligned allocations succeed, the
//   `count` after them fail.
// zebTestFailContextAllocations: the next `count` context records cannot be
//   allocated.
// zebTestSelectTier: runs the load-time tier selection on the given CPUID
//   words; the message box is captured instead of shown. 1 when a tier was
//   bound.
// zebTestTierErrorBoxes: the number of tier error boxes captured so far, and
//   the last one's texts.
// zebTestThreadContext: the calling thread's context (created if it has none).
// zebTestPeekThreadContext: the same without creating one (null if none).
#define ZEB_TEST_HOOK_LIST(ZEB_TEST_HOOK)                                                  \
    ZEB_TEST_HOOK(zebTestBindTier, 4, int, (int tier))                                     \
    ZEB_TEST_HOOK(zebTestBoundTier, 0, int, (void))                                        \
    ZEB_TEST_HOOK(zebTestClassifyProcessor, 12, int,                                       \
                  (unsigned maxLeaf, unsigned versionWord, unsigned featureWord))          \
    ZEB_TEST_HOOK(zebTestTierForClass, 4, int, (int processorClass))                       \
    ZEB_TEST_HOOK(zebTestSetWidePath, 4, int, (int wide))                                  \
    ZEB_TEST_HOOK(zebTestWidePath, 0, int, (void))                                         \
    ZEB_TEST_HOOK(zebTestWideSupported, 0, int, (void))                                    \
    ZEB_TEST_HOOK(zebTestSetErrorHandler, 4, void, (ErrorHandler handler))                 \
    ZEB_TEST_HOOK(zebTestSetErrorMode, 4, void, (int mode))                                \
    ZEB_TEST_HOOK(zebTestGetStatus, 0, int, (void))                                        \
    ZEB_TEST_HOOK(zebTestSetStatus, 4, void, (int status))                                 \
    ZEB_TEST_HOOK(zebTestStatusText, 4, const char*, (int status))                         \
    ZEB_TEST_HOOK(zebTestProcessorClass, 0, int, (void))                                   \
    ZEB_TEST_HOOK(zebTestFailAllocations, 8, void, (int skip, int count))                  \
    ZEB_TEST_HOOK(zebTestFailContextAllocations, 4, void, (int count))                     \
    ZEB_TEST_HOOK(zebTestSelectTier, 12, int,                                              \
                  (unsigned maxLeaf, unsigned versionWord, unsigned featureWord))          \
    ZEB_TEST_HOOK(zebTestTierErrorBoxes, 8, int, (const char** text, const char** caption)) \
    ZEB_TEST_HOOK(zebTestThreadContext, 0, void*, (void))                                  \
    ZEB_TEST_HOOK(zebTestPeekThreadContext, 0, void*, (void))

#define ZEB_DECLARE_TEST_HOOK(name, argBytes, result, params) ZEB_HOOK result ZEB_CALL name params;
ZEB_TEST_HOOK_LIST(ZEB_DECLARE_TEST_HOOK)
#undef ZEB_DECLARE_TEST_HOOK
