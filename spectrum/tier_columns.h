// The SSE tiers' implementations of this subsystem's exports, as the dispatch
// table names them: nullptr where a tier has none yet (the tier then cannot
// bind, and the waterfall falls through to tier 0).
#pragma once

#define ZEB_TIER4_zebcbMag nullptr
#define ZEB_TIER5_zebcbMag nullptr
#define ZEB_TIER4_zebcWinHann nullptr
#define ZEB_TIER5_zebcWinHann nullptr
