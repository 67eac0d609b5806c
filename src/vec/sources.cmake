zeb_tier_sources(ENTRY TIERS ALL FILES vec/vec_entry.cpp)
zeb_sources(TIER0 vec/kernels_tier0.cpp)
zeb_tier_sources(KERNEL TIERS SSE FILES vec/kernels_sse.cpp)
