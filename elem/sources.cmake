zeb_sources(TIER0 elem/pending_tier0.cpp)
