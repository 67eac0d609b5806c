// The SSE tiers' implementations of this subsystem's exports, as the dispatch
// table names them. zebcAdd is one function for every tier; tiers 4 and 5
// share one zebcMpy.
#pragma once

#define ZEB_TIER4_zebsbSet tier4::zebsbSet
#define ZEB_TIER5_zebsbSet tier5::zebsbSet
#define ZEB_TIER4_zebcbSet tier4::zebcbSet
#define ZEB_TIER5_zebcbSet tier5::zebcbSet
#define ZEB_TIER4_zebcbZero tier4::zebcbZero
#define ZEB_TIER5_zebcbZero tier5::zebcbZero
#define ZEB_TIER4_zebsbCopy tier4::zebsbCopy
#define ZEB_TIER5_zebsbCopy tier5::zebsbCopy
#define ZEB_TIER4_zebcbCopy tier4::zebcbCopy
#define ZEB_TIER5_zebcbCopy tier5::zebcbCopy
#define ZEB_TIER4_zebsbAdd1 tier4::zebsbAdd1
#define ZEB_TIER5_zebsbAdd1 tier5::zebsbAdd1
#define ZEB_TIER4_zebsbSub1 tier4::zebsbSub1
#define ZEB_TIER5_zebsbSub1 tier5::zebsbSub1
#define ZEB_TIER4_zebsbMpy1 tier4::zebsbMpy1
#define ZEB_TIER5_zebsbMpy1 tier5::zebsbMpy1
#define ZEB_TIER4_zebsbSub2 tier4::zebsbSub2
#define ZEB_TIER5_zebsbSub2 tier5::zebsbSub2
#define ZEB_TIER4_zebsbMpy2 tier4::zebsbMpy2
#define ZEB_TIER5_zebsbMpy2 tier5::zebsbMpy2
#define ZEB_TIER4_zebcbMpy2 tier4::zebcbMpy2
#define ZEB_TIER5_zebcbMpy2 tier5::zebcbMpy2
#define ZEB_TIER4_zebcAdd tier0::zebcAdd
#define ZEB_TIER5_zebcAdd tier0::zebcAdd
#define ZEB_TIER4_zebcMpy tier4::zebcMpy
#define ZEB_TIER5_zebcMpy tier4::zebcMpy
