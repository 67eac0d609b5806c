zeb_tier_sources(ENTRY TIERS ALL FILES cvrt/cvrt_entry.cpp)
zeb_sources(TIER0 cvrt/kernels_tier0.cpp)
zeb_tier_sources(KERNEL TIERS SSE FILES cvrt/kernels_sse.cpp)
