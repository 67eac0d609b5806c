zeb_tier_sources(ENTRY TIERS ALL FILES elem/elem_entry.cpp)
zeb_sources(TIER0 elem/kernels_tier0.cpp)
zeb_wide_sources(SSE elem/kernels_sse.cpp AVX2 elem/kernels_avx2.cpp)
