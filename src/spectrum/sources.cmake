zeb_sources(COMMON spectrum/shared.cpp)
zeb_tier_sources(ENTRY TIERS ALL FILES spectrum/mag_entry.cpp spectrum/hann_entry.cpp)
zeb_sources(TIER0 spectrum/kernels_tier0.cpp)
zeb_tier_sources(KERNEL TIERS SSE FILES spectrum/kernels_sse.cpp)
