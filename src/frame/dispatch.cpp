#include "dispatch.h"

#include "cpuid.h"
#include "platform.h"
#include "testing.h"
#include "wide.h"

#include <utility>

namespace zeb {

Implementation zebSlotTable[kExportCount] = {};

namespace {
int32_t g_boundTier = -1;

struct Borrowed {
    const char* name;
    int tier;
    int from;
};
#define ZEB_BORROWED(name, tier, from) {#name, tier, from},
constexpr Borrowed kBorrowed[] = {ZEB_SHARED_LIST(ZEB_BORROWED)};
#undef ZEB_BORROWED

constexpr bool sameName(const char* a, const char* b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}

// The tier whose implementation fills `tier`'s column of export `name`.
constexpr int ownerTier(const char* name, int tier) {
    for (const Borrowed& b : kBorrowed)
        if (b.tier == tier && sameName(b.name, name)) return b.from;
    return tier;
}

// The export of each dispatch row, with its signature from the export list:
// a column's implementation converts to that signature or the table does
// not build, and a row that no export names (or that two name) does not
// build either.
template <int Row>
struct ExportAt;

#define ZEB_IMPLEMENTATION_CASE(t, name) \
    case t:                              \
        return &tier##t::name;
#define ZEB_EXPORT_AT(name, ordinal, row, argBytes, result, params)                          \
    static_assert(row >= 0 && row < kExportCount, #name ": row outside the table");          \
    template <>                                                                             \
    struct ExportAt<row> {                                                                  \
        using Signature = result ZEB_CALL params;                                           \
        static constexpr Signature* implementation(int tier) {                              \
            switch (ownerTier(#name, tier)) { ZEB_TIER_LIST_WITH(ZEB_IMPLEMENTATION_CASE, name) } \
            return nullptr;                                                                 \
        }                                                                                   \
    };
ZEB_EXPORT_LIST(ZEB_EXPORT_AT)
#undef ZEB_EXPORT_AT
#undef ZEB_IMPLEMENTATION_CASE

template <int Row, int Tier>
constexpr typename ExportAt<Row>::Signature* kImplementation = ExportAt<Row>::implementation(Tier);

// The casts are folded at compile time, so the table is constant data, whole
// before any code of the library runs (the DLL has no start-up code that
// could construct it). Tiers 1 to 3 are never populated; a tier binds only
// when its whole column is filled.
#define ZEB_CELL(row, tier) reinterpret_cast<Implementation>(kImplementation<row, tier>)
template <typename Rows>
struct DispatchTableOf;
template <int... Row>
struct DispatchTableOf<std::integer_sequence<int, Row...>> {
    static const DispatchRow rows[kExportCount + 1];
};
template <int... Row>
const DispatchRow DispatchTableOf<std::integer_sequence<int, Row...>>::rows[kExportCount + 1] = {
    {&zebSlotTable[Row],
     {ZEB_CELL(Row, 0), ZEB_CELL(Row, 1), ZEB_CELL(Row, 2), ZEB_CELL(Row, 3), ZEB_CELL(Row, 4),
      ZEB_CELL(Row, 5)}}...,
    // Sentinel: never read, the fill is bounded by the row count.
    {reinterpret_cast<Implementation*>(~uintptr_t{0}), {}},
};
#undef ZEB_CELL
}  // namespace

const DispatchRow (&kDispatchTable)[kExportCount + 1] =
    DispatchTableOf<std::make_integer_sequence<int, kExportCount>>::rows;
static_assert(kPopulatedTierCount <= kTierCount, "more tiers than columns");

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
    // Tier 5 takes its wide kernels where the processor and the system hold
    // the AVX state (the testing library may ask for the SSE2 ones).
    if (tier == 5) bindTier5Kernels(!testing::forcingSse2Kernels());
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
