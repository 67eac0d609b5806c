// Processor classification, the waterfall and the binding of the 27 slots.
#pragma once

#include "cpuid.h"
#include "zeb.h"

namespace zeb {

using Implementation = void (*)();

constexpr int kTierCount = 6;
constexpr int32_t WATERFALL_END = 6;
constexpr int32_t kClassNoFeatures = 6;  // CPUID offered no feature leaf

struct DispatchRow {
    Implementation* slot;
    Implementation tiers[kTierCount];
};

// The exports' slots, indexed by dispatch row; the stubs jump through them.
extern "C" Implementation zebSlotTable[kExportCount];

// One row per export in row order, then a sentinel.
extern const DispatchRow (&kDispatchTable)[kExportCount + 1];
extern const int32_t kDispatchRowCount;
extern const int32_t kWaterfall[6][7];

// The same tables for the tests, which reach the library through functions.
ZEB_INTERNAL const DispatchRow* dispatchTable();
ZEB_INTERNAL int32_t dispatchRowCount();
ZEB_INTERNAL const int32_t (*waterfall())[7];
ZEB_INTERNAL Implementation* slotTable();

ZEB_INTERNAL int32_t classifyProcessorWords(const CpuidWords& words);
int32_t classifyProcessor();
ZEB_INTERNAL bool fillSlots(int32_t tier);
bool selectTier();
// The tier whose slots are bound (-1 before a successful bind).
ZEB_INTERNAL int32_t boundTier();
// The first tier of the class's waterfall that fills every slot, or -1.
ZEB_INTERNAL int32_t tierForClass(int32_t processorClass);

}  // namespace zeb
