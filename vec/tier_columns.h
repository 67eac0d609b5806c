// The SSE tiers' implementations of this subsystem's exports, as the dispatch
// table names them: nullptr where a tier has none yet (the tier then cannot
// bind, and the waterfall falls through to tier 0).
#pragma once

#define ZEB_TIER4_zebsbThresh1 nullptr
#define ZEB_TIER5_zebsbThresh1 nullptr
#define ZEB_TIER4_zebwbThresh1 nullptr
#define ZEB_TIER5_zebwbThresh1 nullptr
#define ZEB_TIER4_zebsMax nullptr
#define ZEB_TIER5_zebsMax nullptr
#define ZEB_TIER4_zebsMin nullptr
#define ZEB_TIER5_zebsMin nullptr
