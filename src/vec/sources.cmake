zeb_tier_sources(ENTRY TIERS ALL FILES vec/vec_entry.cpp)
zeb_sources(TIER0 vec/kernels_tier0.cpp)
zeb_wide_sources(SSE vec/kernels_sse.cpp AVX2 vec/kernels_avx2.cpp)
