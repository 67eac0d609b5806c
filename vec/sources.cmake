zeb_sources(TIER0 vec/pending_tier0.cpp)
