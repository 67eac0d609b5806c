// The SSE tiers' implementations of this subsystem's exports, as the dispatch
// table names them: nullptr where a tier has none yet (the tier then cannot
// bind, and the waterfall falls through to tier 0).
#pragma once

#define ZEB_TIER4_zebcbMag tier4::zebcbMag
#define ZEB_TIER5_zebcbMag tier5::zebcbMag
#define ZEB_TIER4_zebcWinHann tier4::zebcWinHann
#define ZEB_TIER5_zebcWinHann tier5::zebcWinHann
