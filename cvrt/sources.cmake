zeb_sources(TIER0 cvrt/pending_tier0.cpp)
