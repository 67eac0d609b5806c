zeb_sources(COMMON fft/entry.cpp fft/tables.cpp fft/table_cache.cpp fft/bitrev.cpp fft/simd_tables.cpp)
zeb_tier_sources(ENTRY TIERS ALL FILES fft/tier_entry.cpp)
# One kernel source per tier: the SSE tiers differ in their parameters.
zeb_sources(TIER0 fft/kernels_tier0.cpp)
zeb_sources(TIER4 fft/kernels_tier4.cpp)
zeb_sources(TIER5 fft/kernels_tier5.cpp)
zeb_sources(WIDE fft/kernels_tier5_avx2.cpp)
