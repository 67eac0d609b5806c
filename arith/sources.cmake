zeb_sources(TIER0 arith/pending_tier0.cpp)
