// The tiers a test or the fuzzer can run here, shared by tests/ and fuzz/.
#pragma once

#include <vector>

namespace zebtest {

// The tiers this processor can run and the library populates: tier 0 always,
// tier 4 on classes 4 and 5, tier 5 on class 5.
std::vector<int> runnableTiers();
// The tier the real waterfall binds on this processor.
int nativeTier();

}  // namespace zebtest
