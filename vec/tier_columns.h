// The SSE tiers' implementations of this subsystem's exports, as the dispatch
// table names them: nullptr where a tier has none yet (the tier then cannot
// bind, and the waterfall falls through to tier 0).
#pragma once

#define ZEB_TIER4_zebsbThresh1 tier4::zebsbThresh1
#define ZEB_TIER5_zebsbThresh1 tier5::zebsbThresh1
#define ZEB_TIER4_zebwbThresh1 tier4::zebwbThresh1
#define ZEB_TIER5_zebwbThresh1 tier5::zebwbThresh1
#define ZEB_TIER4_zebsMax tier4::zebsMax
#define ZEB_TIER5_zebsMax tier5::zebsMax
#define ZEB_TIER4_zebsMin tier4::zebsMin
#define ZEB_TIER5_zebsMin tier5::zebsMin
