// The SSE tiers' implementations of the frame's exports, as the dispatch
// table names them. zebFree is one function for every tier; tiers 4 and 5
// share one copy of the allocators.
#pragma once

#define ZEB_TIER4_zebsMalloc tier4::zebsMalloc
#define ZEB_TIER5_zebsMalloc tier4::zebsMalloc
#define ZEB_TIER4_zebcMalloc tier4::zebcMalloc
#define ZEB_TIER5_zebcMalloc tier4::zebcMalloc
#define ZEB_TIER4_zebFree tier0::zebFree
#define ZEB_TIER5_zebFree tier0::zebFree
#define ZEB_TIER4_zebGetLibVersion tier4::zebGetLibVersion
#define ZEB_TIER5_zebGetLibVersion tier5::zebGetLibVersion
