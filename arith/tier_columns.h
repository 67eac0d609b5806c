// The SSE tiers' implementations of this subsystem's exports, as the dispatch
// table names them: nullptr where a tier has none yet (the tier then cannot
// bind, and the waterfall falls through to tier 0).
#pragma once

#define ZEB_TIER4_zebsbSet nullptr
#define ZEB_TIER5_zebsbSet nullptr
#define ZEB_TIER4_zebcbSet nullptr
#define ZEB_TIER5_zebcbSet nullptr
#define ZEB_TIER4_zebcbZero nullptr
#define ZEB_TIER5_zebcbZero nullptr
#define ZEB_TIER4_zebsbCopy nullptr
#define ZEB_TIER5_zebsbCopy nullptr
#define ZEB_TIER4_zebcbCopy nullptr
#define ZEB_TIER5_zebcbCopy nullptr
#define ZEB_TIER4_zebsbAdd1 nullptr
#define ZEB_TIER5_zebsbAdd1 nullptr
#define ZEB_TIER4_zebsbSub1 nullptr
#define ZEB_TIER5_zebsbSub1 nullptr
#define ZEB_TIER4_zebsbMpy1 nullptr
#define ZEB_TIER5_zebsbMpy1 nullptr
#define ZEB_TIER4_zebsbSub2 nullptr
#define ZEB_TIER5_zebsbSub2 nullptr
#define ZEB_TIER4_zebsbMpy2 nullptr
#define ZEB_TIER5_zebsbMpy2 nullptr
#define ZEB_TIER4_zebcbMpy2 nullptr
#define ZEB_TIER5_zebcbMpy2 nullptr
#define ZEB_TIER4_zebcAdd nullptr
#define ZEB_TIER5_zebcAdd nullptr
#define ZEB_TIER4_zebcMpy nullptr
#define ZEB_TIER5_zebcMpy nullptr
