#include "runnable_tiers.h"

#include "dispatch.h"
#include "testing_hooks.h"
#include "tiers.h"

namespace zebtest {

std::vector<int> runnableTiers() {
    // The populated tiers that this processor's waterfall lists: the ones
    // the library would fall back to, which the processor can run.
    const int processorClass = zebTestProcessorClass();
    std::vector<int> tiers;
    if (processorClass < 0 || processorClass > 5) return tiers;
    const auto inWaterfall = [&](int tier) {
        for (const int32_t* t = zeb::waterfall()[processorClass]; *t != zeb::WATERFALL_END; ++t)
            if (*t == tier) return true;
        return false;
    };
#define ZEB_ADD_RUNNABLE(t) \
    if (inWaterfall(t)) tiers.push_back(t);
    ZEB_TIER_LIST(ZEB_ADD_RUNNABLE)
#undef ZEB_ADD_RUNNABLE
    return tiers;
}

int nativeTier() { return zebTestTierForClass(zebTestProcessorClass()); }

}  // namespace zebtest
