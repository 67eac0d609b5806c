// Internal declarations shared by every subsystem: the calling convention,
// the per-tier implementation namespaces and the testing export marker.
#pragma once

#include <stdint.h>

#include "HalvoZEB.h"
#include "exports.h"
#include "tiers.h"

// The exports' calling convention, for implementations and handlers alike.
#define ZEB_CALL ZEBAPI

// Internal functions are hidden in the release library. The testing library
// exports them so that the tests can reach tables, tiers and fault injection.
#if defined(ZEB_TESTING)
#  if defined(_WIN32)
#    if defined(ZEB_BUILDING_LIBRARY)
#      define ZEB_INTERNAL __declspec(dllexport)
#    else
#      define ZEB_INTERNAL __declspec(dllimport)
#    endif
#  else
#    define ZEB_INTERNAL __attribute__((visibility("default")))
#  endif
#else
#  define ZEB_INTERNAL
#endif

// Every tier namespace declares all 27 implementations; a tier defines those
// it has, and the dispatch table names the ones each column uses.
#define ZEB_DECLARE_IMPLEMENTATION(name, ordinal, row, argBytes, result, params) \
    ZEB_INTERNAL result ZEB_CALL name params;

#define ZEB_DECLARE_TIER_IMPLEMENTATIONS(t) \
    namespace zeb::tier##t { ZEB_EXPORT_LIST(ZEB_DECLARE_IMPLEMENTATION) }
ZEB_TIER_LIST(ZEB_DECLARE_TIER_IMPLEMENTATIONS)
#undef ZEB_DECLARE_TIER_IMPLEMENTATIONS
