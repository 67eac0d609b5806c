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

// Rebinds all 27 slots to `tier`; 0 (slots unchanged) when it lacks a row.
// The calling thread's FFT tables are released with a successful rebind.
ZEB_HOOK int ZEB_CALL zebTestBindTier(int tier);
ZEB_HOOK int ZEB_CALL zebTestBoundTier(void);
ZEB_HOOK int ZEB_CALL zebTestClassifyProcessor(unsigned maxLeaf, unsigned versionWord,
                                               unsigned featureWord);
ZEB_HOOK int ZEB_CALL zebTestTierForClass(int processorClass);
// For the calling thread; null restores the default handler.
ZEB_HOOK void ZEB_CALL zebTestSetErrorHandler(ErrorHandler handler);
ZEB_HOOK void ZEB_CALL zebTestSetErrorMode(int mode);
ZEB_HOOK int ZEB_CALL zebTestGetStatus(void);
ZEB_HOOK void ZEB_CALL zebTestSetStatus(int status);
ZEB_HOOK const char* ZEB_CALL zebTestStatusText(int status);

// The class of this processor through the real CPUID.
ZEB_HOOK int ZEB_CALL zebTestProcessorClass(void);
// The next `skip` aligned allocations succeed, the `count` after them fail.
ZEB_HOOK void ZEB_CALL zebTestFailAllocations(int skip, int count);
// The next `count` context records cannot be allocated.
ZEB_HOOK void ZEB_CALL zebTestFailContextAllocations(int count);
// Runs the load-time tier selection on the given CPUID words; the message
// box is captured instead of shown. Returns 1 when a tier was bound.
ZEB_HOOK int ZEB_CALL zebTestSelectTier(unsigned maxLeaf, unsigned versionWord,
                                        unsigned featureWord);
// The number of tier error boxes captured so far, and the last one's texts.
ZEB_HOOK int ZEB_CALL zebTestTierErrorBoxes(const char** text, const char** caption);
// The calling thread's context (created if it has none).
ZEB_HOOK void* ZEB_CALL zebTestThreadContext(void);
// The calling thread's context without creating one (null if it has none).
ZEB_HOOK void* ZEB_CALL zebTestPeekThreadContext(void);
