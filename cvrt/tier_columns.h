// The SSE tiers' implementations of this subsystem's exports, as the dispatch
// table names them: nullptr where a tier has none yet (the tier then cannot
// bind, and the waterfall falls through to tier 0).
#pragma once

#define ZEB_TIER4_zebsbFloatToInt tier4::zebsbFloatToInt
#define ZEB_TIER5_zebsbFloatToInt tier5::zebsbFloatToInt
