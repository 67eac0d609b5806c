#include "dispatch.h"

#include "cpuid.h"
#include "platform.h"

#include "arith/tier_columns.h"
#include "cvrt/tier_columns.h"
#include "elem/tier_columns.h"
#include "fft/tier_columns.h"
#include "frame/tier_columns.h"
#include "spectrum/tier_columns.h"
#include "vec/tier_columns.h"

namespace zeb {

Implementation zebSlotTable[kExportCount] = {};

namespace {
int32_t g_boundTier = -1;

template <typename F>
Implementation impl(F* function) {
    return reinterpret_cast<Implementation>(function);
}
Implementation impl(decltype(nullptr)) { return nullptr; }
}  // namespace

#define ROW(row, name, t0, t4, t5) \
    {&zebSlotTable[row], {impl(t0), nullptr, nullptr, nullptr, impl(t4), impl(t5)}}

// Columns: tier 0, tier 4, tier 5 (tiers 1 to 3 are never populated). A tier
// binds only when its whole column is filled.
const DispatchRow kDispatchTable[] = {
    ROW(0, zebsbSet, tier0::zebsbSet, ZEB_TIER4_zebsbSet, ZEB_TIER5_zebsbSet),
    ROW(1, zebsMalloc, tier0::zebsMalloc, ZEB_TIER4_zebsMalloc, ZEB_TIER5_zebsMalloc),
    ROW(2, zebcMalloc, tier0::zebcMalloc, ZEB_TIER4_zebcMalloc, ZEB_TIER5_zebcMalloc),
    ROW(3, zebFree, tier0::zebFree, ZEB_TIER4_zebFree, ZEB_TIER5_zebFree),
    ROW(4, zebcWinHann, tier0::zebcWinHann, ZEB_TIER4_zebcWinHann, ZEB_TIER5_zebcWinHann),
    ROW(5, zebcbSet, tier0::zebcbSet, ZEB_TIER4_zebcbSet, ZEB_TIER5_zebcbSet),
    ROW(6, zebwbThresh1, tier0::zebwbThresh1, ZEB_TIER4_zebwbThresh1, ZEB_TIER5_zebwbThresh1),
    ROW(7, zebsbFloatToInt, tier0::zebsbFloatToInt, ZEB_TIER4_zebsbFloatToInt, ZEB_TIER5_zebsbFloatToInt),
    ROW(8, zebsbSub1, tier0::zebsbSub1, ZEB_TIER4_zebsbSub1, ZEB_TIER5_zebsbSub1),
    ROW(9, zebsMax, tier0::zebsMax, ZEB_TIER4_zebsMax, ZEB_TIER5_zebsMax),
    ROW(10, zebsMin, tier0::zebsMin, ZEB_TIER4_zebsMin, ZEB_TIER5_zebsMin),
    ROW(11, zebsbLg1, tier0::zebsbLg1, ZEB_TIER4_zebsbLg1, ZEB_TIER5_zebsbLg1),
    ROW(12, zebsbMpy1, tier0::zebsbMpy1, ZEB_TIER4_zebsbMpy1, ZEB_TIER5_zebsbMpy1),
    ROW(13, zebsbCopy, tier0::zebsbCopy, ZEB_TIER4_zebsbCopy, ZEB_TIER5_zebsbCopy),
    ROW(14, zebsbSub2, tier0::zebsbSub2, ZEB_TIER4_zebsbSub2, ZEB_TIER5_zebsbSub2),
    ROW(15, zebsbMpy2, tier0::zebsbMpy2, ZEB_TIER4_zebsbMpy2, ZEB_TIER5_zebsbMpy2),
    ROW(16, zebsbThresh1, tier0::zebsbThresh1, ZEB_TIER4_zebsbThresh1, ZEB_TIER5_zebsbThresh1),
    ROW(17, zebsbAdd1, tier0::zebsbAdd1, ZEB_TIER4_zebsbAdd1, ZEB_TIER5_zebsbAdd1),
    ROW(18, zebsbExp1, tier0::zebsbExp1, ZEB_TIER4_zebsbExp1, ZEB_TIER5_zebsbExp1),
    ROW(19, zebcbMag, tier0::zebcbMag, ZEB_TIER4_zebcbMag, ZEB_TIER5_zebcbMag),
    ROW(20, zebcbMpy2, tier0::zebcbMpy2, ZEB_TIER4_zebcbMpy2, ZEB_TIER5_zebcbMpy2),
    ROW(21, zebcAdd, tier0::zebcAdd, ZEB_TIER4_zebcAdd, ZEB_TIER5_zebcAdd),
    ROW(22, zebcMpy, tier0::zebcMpy, ZEB_TIER4_zebcMpy, ZEB_TIER5_zebcMpy),
    ROW(23, zebcbCopy, tier0::zebcbCopy, ZEB_TIER4_zebcbCopy, ZEB_TIER5_zebcbCopy),
    ROW(24, zebcbZero, tier0::zebcbZero, ZEB_TIER4_zebcbZero, ZEB_TIER5_zebcbZero),
    ROW(25, zebcFft, tier0::zebcFft, ZEB_TIER4_zebcFft, ZEB_TIER5_zebcFft),
    ROW(26, zebGetLibVersion, tier0::zebGetLibVersion, ZEB_TIER4_zebGetLibVersion, ZEB_TIER5_zebGetLibVersion),
    // Sentinel: never read, the fill is bounded by the row count.
    {reinterpret_cast<Implementation*>(~uintptr_t{0}), {}},
};
#undef ROW

const int32_t kDispatchRowCount = kExportCount;

// One list per processor class, tried from the front up to WATERFALL_END.
const int32_t kWaterfall[6][7] = {
    {0, WATERFALL_END},
    {1, 0, WATERFALL_END},
    {2, 0, WATERFALL_END},
    {3, 2, 1, 0, WATERFALL_END},
    {4, 3, 2, 1, 0, WATERFALL_END},
    {5, 4, 3, 2, 1, 0, WATERFALL_END},
};

int32_t classifyProcessorWords(const CpuidWords& words) {
    if (words.maxLeaf == 0) return kClassNoFeatures;
    const uint32_t family = (words.versionWord >> 8) & 0xF;  // base family only
    const bool mmx = (words.featureWord >> 23) & 1;
    const bool sse = (words.featureWord >> 25) & 1;
    const bool sse2 = (words.featureWord >> 26) & 1;

    if (family == 15 && sse2) return 5;
    if (family == 6 && sse) return 4;
    if (family == 6 && mmx) return 3;
    if (family == 6) return 0;
    if (family == 5 && mmx) return 2;
    return 0;
}

int32_t classifyProcessor() {
    CpuidWords words;
    if (!readCpuid(words)) return kClassNoFeatures;
    return classifyProcessorWords(words);
}

bool fillSlots(int32_t tier) {
    if (tier < 0 || tier >= kTierCount) return false;
    for (int32_t row = 0; row < kDispatchRowCount; ++row) {
        Implementation implementation = kDispatchTable[row].tiers[tier];
        if (implementation == nullptr) return false;
        *kDispatchTable[row].slot = implementation;
    }
    g_boundTier = tier;
    return true;
}

int32_t bindAvailableRows(int32_t tier) {
    if (tier < 0 || tier >= kTierCount) return 0;
    int32_t bound = 0;
    for (int32_t row = 0; row < kDispatchRowCount; ++row) {
        Implementation implementation = kDispatchTable[row].tiers[tier];
        if (implementation == nullptr) continue;
        *kDispatchTable[row].slot = implementation;
        ++bound;
    }
    return bound;
}

bool tierIsComplete(int32_t tier) {
    if (tier < 0 || tier >= kTierCount) return false;
    for (int32_t row = 0; row < kDispatchRowCount; ++row)
        if (kDispatchTable[row].tiers[tier] == nullptr) return false;
    return true;
}

int32_t tierForClass(int32_t processorClass) {
    if (kDispatchRowCount <= 0 || processorClass < 0 || processorClass > 5) return -1;
    for (const int32_t* tier = kWaterfall[processorClass]; *tier != WATERFALL_END; ++tier)
        if (tierIsComplete(*tier)) return *tier;
    return -1;
}

bool selectTier() {
    const int32_t processorClass = classifyProcessor();
    if (kDispatchRowCount > 0 && processorClass >= 0 && processorClass <= 5) {
        for (const int32_t* tier = kWaterfall[processorClass]; *tier != WATERFALL_END; ++tier)
            if (fillSlots(*tier)) return true;
    }
    platform::showTierErrorBox(" No Tier matching to CPU was found during the Waterfall",
                               "Set Tier error");
    return false;
}

int32_t boundTier() { return g_boundTier; }

const DispatchRow* dispatchTable() { return kDispatchTable; }
int32_t dispatchRowCount() { return kDispatchRowCount; }
const int32_t (*waterfall())[7] { return kWaterfall; }
Implementation* slotTable() { return zebSlotTable; }

}  // namespace zeb
