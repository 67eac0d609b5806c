// The SSE tiers' implementations of this subsystem's exports, as the dispatch
// table names them: nullptr where a tier has none yet (the tier then cannot
// bind, and the waterfall falls through to tier 0).
#pragma once

#define ZEB_TIER4_zebsbLg1 tier4::zebsbLg1
#define ZEB_TIER5_zebsbLg1 tier5::zebsbLg1
#define ZEB_TIER4_zebsbExp1 tier4::zebsbExp1
#define ZEB_TIER5_zebsbExp1 tier5::zebsbExp1
