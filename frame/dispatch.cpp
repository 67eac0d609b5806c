#include "dispatch.h"

#include "cpuid.h"
#include "platform.h"

#include <type_traits>

namespace zeb {

Implementation zebSlotTable[kExportCount] = {};

namespace {
int32_t g_boundTier = -1;

// An implementation must have its export's own signature (the tier-0
// declaration, which the export list generates). A missing one cannot be
// written as a null: nothing is deduced from nullptr, so an incomplete column
// of a populated tier does not build.
template <typename Expected, typename F>
constexpr F* implementationOf(F* function) {
    static_assert(std::is_same_v<F, Expected>, "implementation with another signature");
    return function;
}
}  // namespace

// The casts are folded at compile time, so the table is constant data, whole
// before any code of the library runs (the DLL has no start-up code that
// could construct it).
#define IMPL(name, function) \
    reinterpret_cast<Implementation>(implementationOf<decltype(tier0::name)>(function))
#define ROW(row, name, t0, t4, t5) \
    {&zebSlotTable[row],           \
     {IMPL(name, t0), nullptr, nullptr, nullptr, IMPL(name, t4), IMPL(name, t5)}}

// Columns: tier 0, tier 4, tier 5 (tiers 1 to 3 are never populated). A tier
// binds only when its whole column is filled. zebFree and zebcAdd are one
// function for every tier; tiers 4 and 5 share the allocators and zebcMpy.
const DispatchRow kDispatchTable[] = {
    ROW(0, zebsbSet, tier0::zebsbSet, tier4::zebsbSet, tier5::zebsbSet),
    ROW(1, zebsMalloc, tier0::zebsMalloc, tier4::zebsMalloc, tier4::zebsMalloc),
    ROW(2, zebcMalloc, tier0::zebcMalloc, tier4::zebcMalloc, tier4::zebcMalloc),
    ROW(3, zebFree, tier0::zebFree, tier0::zebFree, tier0::zebFree),
    ROW(4, zebcWinHann, tier0::zebcWinHann, tier4::zebcWinHann, tier5::zebcWinHann),
    ROW(5, zebcbSet, tier0::zebcbSet, tier4::zebcbSet, tier5::zebcbSet),
    ROW(6, zebwbThresh1, tier0::zebwbThresh1, tier4::zebwbThresh1, tier5::zebwbThresh1),
    ROW(7, zebsbFloatToInt, tier0::zebsbFloatToInt, tier4::zebsbFloatToInt, tier5::zebsbFloatToInt),
    ROW(8, zebsbSub1, tier0::zebsbSub1, tier4::zebsbSub1, tier5::zebsbSub1),
    ROW(9, zebsMax, tier0::zebsMax, tier4::zebsMax, tier5::zebsMax),
    ROW(10, zebsMin, tier0::zebsMin, tier4::zebsMin, tier5::zebsMin),
    ROW(11, zebsbLg1, tier0::zebsbLg1, tier4::zebsbLg1, tier5::zebsbLg1),
    ROW(12, zebsbMpy1, tier0::zebsbMpy1, tier4::zebsbMpy1, tier5::zebsbMpy1),
    ROW(13, zebsbCopy, tier0::zebsbCopy, tier4::zebsbCopy, tier5::zebsbCopy),
    ROW(14, zebsbSub2, tier0::zebsbSub2, tier4::zebsbSub2, tier5::zebsbSub2),
    ROW(15, zebsbMpy2, tier0::zebsbMpy2, tier4::zebsbMpy2, tier5::zebsbMpy2),
    ROW(16, zebsbThresh1, tier0::zebsbThresh1, tier4::zebsbThresh1, tier5::zebsbThresh1),
    ROW(17, zebsbAdd1, tier0::zebsbAdd1, tier4::zebsbAdd1, tier5::zebsbAdd1),
    ROW(18, zebsbExp1, tier0::zebsbExp1, tier4::zebsbExp1, tier5::zebsbExp1),
    ROW(19, zebcbMag, tier0::zebcbMag, tier4::zebcbMag, tier5::zebcbMag),
    ROW(20, zebcbMpy2, tier0::zebcbMpy2, tier4::zebcbMpy2, tier5::zebcbMpy2),
    ROW(21, zebcAdd, tier0::zebcAdd, tier0::zebcAdd, tier0::zebcAdd),
    ROW(22, zebcMpy, tier0::zebcMpy, tier4::zebcMpy, tier4::zebcMpy),
    ROW(23, zebcbCopy, tier0::zebcbCopy, tier4::zebcbCopy, tier5::zebcbCopy),
    ROW(24, zebcbZero, tier0::zebcbZero, tier4::zebcbZero, tier5::zebcbZero),
    ROW(25, zebcFft, tier0::zebcFft, tier4::zebcFft, tier5::zebcFft),
    ROW(26, zebGetLibVersion, tier0::zebGetLibVersion, tier4::zebGetLibVersion, tier5::zebGetLibVersion),
    // Sentinel: never read, the fill is bounded by the row count.
    {reinterpret_cast<Implementation*>(~uintptr_t{0}), {}},
};
#undef ROW
#undef IMPL
static_assert(sizeof(kDispatchTable) / sizeof(kDispatchTable[0]) == kExportCount + 1,
              "one row per export and the sentinel");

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

namespace {
bool fillsEverySlot(int32_t tier) {
    if (tier < 0 || tier >= kTierCount) return false;
    for (int32_t row = 0; row < kDispatchRowCount; ++row)
        if (kDispatchTable[row].tiers[tier] == nullptr) return false;
    return true;
}
}  // namespace

int32_t tierForClass(int32_t processorClass) {
    if (kDispatchRowCount <= 0 || processorClass < 0 || processorClass > 5) return -1;
    for (const int32_t* tier = kWaterfall[processorClass]; *tier != WATERFALL_END; ++tier)
        if (fillsEverySlot(*tier)) return *tier;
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
