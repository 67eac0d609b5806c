zeb_tier_sources(ENTRY TIERS ALL FILES elem/elem_entry.cpp)
zeb_sources(TIER0 elem/kernels_tier0.cpp)
zeb_tier_sources(KERNEL TIERS SSE FILES elem/kernels_sse.cpp)
