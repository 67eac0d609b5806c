zeb_tier_sources(ENTRY TIERS ALL FILES arith/arith_entry.cpp)
zeb_sources(TIER0 arith/kernels_tier0.cpp)
zeb_wide_sources(SSE arith/kernels_sse.cpp AVX2 arith/kernels_avx2.cpp)
# Tiers 4 and 5 share the tier-4 copy.
zeb_tier_sources(KERNEL TIERS 0 4 FILES arith/complex_multiply.cpp)
