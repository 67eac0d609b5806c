// The populated tiers, in one list (cmake/Tiers.cmake holds the same list
// for the build). Declarations that every tier needs expand it, so a new
// tier is one more entry here rather than one more block in every header.
//
// Per-tier sources are written once and compiled once per tier; the build
// defines ZEB_TIER (tier0, tier4, ...) and ZEB_TIER_NUMBER for each copy.
#pragma once

#define ZEB_TIER_LIST(X) X(0) X(4) X(5)
// The same list with one more argument handed to every X(tier, arg).
#define ZEB_TIER_LIST_WITH(X, arg) X(0, arg) X(4, arg) X(5, arg)
// The tiers that share the SSE method sources.
#define ZEB_SSE_TIER_LIST(X) X(4) X(5)

namespace zeb {
#define ZEB_TIER_ITEM(t) t,
constexpr int kPopulatedTiers[] = {ZEB_TIER_LIST(ZEB_TIER_ITEM)};
#undef ZEB_TIER_ITEM
constexpr int kPopulatedTierCount = sizeof kPopulatedTiers / sizeof kPopulatedTiers[0];
}  // namespace zeb
