// The per-thread table cache: find-or-build, release and the work buffers.
// Every table lives in one pointer slot of the thread's context, so whatever
// is still cached when the context goes is freed with it.
#include <stdint.h>

#include "fft/fft_internal.h"
#include "memory.h"

namespace zeb::fft {

namespace {

// Bounds m before it indexes a context's slot arrays; the functions that take a context and an
// order return early when it fails.
inline bool validOrder(int32_t m) { return m >= 0 && m <= kMaxOrder; }

// An empty slot passes null on to zebFreeBlock, as releaseAllTables does for orders that were not
// built. Clearing the slot keeps a second release from freeing the block twice and makes the next
// lookup build anew.
void freeSlot(void** slot) {
    zebFreeBlock(*slot);
    *slot = nullptr;
}

// Allocates `bytes`, fills it from the sine table of m and stores it in
// `slot`; nothing is stored when either allocation fails.
template <typename Fill>
FloatComplex* buildFromSine(void** slot, intptr_t bytes, int32_t m, Fill fill) {
    auto* table = static_cast<FloatComplex*>(alignedMalloc(bytes));
    if (table == nullptr) return nullptr;
    float* sine = buildSineTable(m);
    if (sine == nullptr) {
        // No slot points to the table yet, so it would leak if it were not freed here.
        zebFreeBlock(table);
        return nullptr;
    }
    fill(table, sine);
    zebFreeBlock(sine);
    *slot = table;
    return table;
}

}  // namespace

// The slot is chosen by m alone, and both the ordinary and the split family reach it, so whichever
// builds first provides the table the other finds. The context keeps ownership of the returned
// pointer.
FloatComplex* findOrBuildLargeTwiddle(ThreadContext* context, const TierTables& tables, int32_t m) {
    if (context == nullptr || !validOrder(m)) return nullptr;
    void** slot = &context->largeTwiddleTables[m];
    if (*slot != nullptr) return static_cast<FloatComplex*>(*slot);
    return buildFromSine(slot, tableBytes(largeTwiddleEntries(tables, m), sizeof(FloatComplex)), m,
                         [&](FloatComplex* table, const float* sine) {
                             fillLargeTwiddle(tables, table, sine, m);
                         });
}

FloatComplex* findOrBuildTwiddle(ThreadContext* context, const TierTables& tables, int32_t m) {
    if (context == nullptr || !validOrder(m)) return nullptr;
    if (m > tables.directLimit) {
        // Called for its effect of caching the direct table; the caller gets only the large one
        // back and must ask for directLimit to reach the other. The recursion stops after one
        // step, since directLimit is not above itself.
        if (findOrBuildTwiddle(context, tables, tables.directLimit) == nullptr) return nullptr;
        return findOrBuildLargeTwiddle(context, tables, m);
    }
    void** slot = &context->twiddleTables[m];
    if (*slot != nullptr) return static_cast<FloatComplex*>(*slot);
    return buildFromSine(slot, tables.twiddleBytes(m), m, [&](FloatComplex* table, const float* sine) {
        tables.fillTwiddle(table, sine, m);
    });
}

FloatComplex* findOrBuildSplitTwiddle(ThreadContext* context, int32_t m) {
    if (context == nullptr || !validOrder(m)) return nullptr;
    if (m > kSplitDirectLimit) {
        if (findOrBuildSplitTwiddle(context, kSplitDirectLimit) == nullptr) return nullptr;
        return findOrBuildLargeTwiddle(context, kTier0Tables, m);
    }
    void** slot = &context->splitTwiddleTables[m];
    if (*slot != nullptr) return static_cast<FloatComplex*>(*slot);
    return buildFromSine(slot, splitTwiddleBytes(m), m, [&](FloatComplex* table, const float* sine) {
        fillSplitTwiddle(table, sine, m);
    });
}

int32_t* findOrBuildBitRev(ThreadContext* context, int32_t m) {
    if (context == nullptr || !validOrder(m)) return nullptr;
    void** slot = &context->bitRevTables[m];
    if (*slot != nullptr) return static_cast<int32_t*>(*slot);
    auto* table = static_cast<int32_t*>(alignedMallocElements(bitRevEntries(m), sizeof(int32_t)));
    if (table == nullptr) return nullptr;
    // Orders 0 and 1 have nothing to permute; their table is cached without being filled, so its
    // contents must not be read.
    if (m >= 2) fillBitRev(table, m);
    *slot = table;
    return table;
}

// Undoes findOrBuildTwiddle. Releasing one large order also drops the directLimit table that other
// large orders share; their next lookup rebuilds it, but pointers fetched earlier are dead.
void releaseTwiddleFamily(ThreadContext* context, const TierTables& tables, int32_t m) {
    if (context == nullptr || !validOrder(m)) return;
    freeSlot(&context->twiddleTables[m]);
    if (m > tables.directLimit) {
        freeSlot(&context->largeTwiddleTables[m]);
        releaseTwiddleFamily(context, tables, tables.directLimit);
    }
}

void releaseSplitFamily(ThreadContext* context, int32_t m) {
    if (context == nullptr || !validOrder(m)) return;
    freeSlot(&context->splitTwiddleTables[m]);
    if (m > kSplitDirectLimit) {
        freeSlot(&context->largeTwiddleTables[m]);
        releaseSplitFamily(context, kSplitDirectLimit);
    }
}

void releaseBitRev(ThreadContext* context, int32_t m) {
    if (context == nullptr || !validOrder(m)) return;
    freeSlot(&context->bitRevTables[m]);
}

void releaseAllTables(ThreadContext* context) {
    if (context == nullptr) return;
    for (int32_t m = 0; m < kFftOrderSlots; ++m) {
        freeSlot(&context->largeTwiddleTables[m]);
        freeSlot(&context->twiddleTables[m]);
        freeSlot(&context->splitTwiddleTables[m]);
        freeSlot(&context->reservedTables[0][m]);
        freeSlot(&context->reservedTables[1][m]);
    }
    for (int32_t m = 0; m < kFftOrderSlots; ++m) freeSlot(&context->bitRevTables[m]);
}

FloatComplex* getWorkBuffer(ThreadContext* context, int32_t count, int32_t slot) {
    if (context == nullptr || count <= 0 || slot < 0 || slot >= kWorkBufferSlots) return nullptr;
    // A buffer only grows: after a request for 1000 elements, one for 500 returns the same block,
    // while one for 2000 replaces it. The old block is freed first, so its contents and earlier
    // pointers to it are lost, and a failed allocation leaves the slot empty with count 0.
    if (context->workBuffers[slot] != nullptr && context->workBufferCounts[slot] >= count)
        return static_cast<FloatComplex*>(context->workBuffers[slot]);
    releaseWorkBuffer(context, slot);
    auto* buffer = static_cast<FloatComplex*>(alignedMallocElements(count, sizeof(FloatComplex)));
    if (buffer == nullptr) return nullptr;
    context->workBuffers[slot] = buffer;
    context->workBufferCounts[slot] = count;
    return buffer;
}

void releaseWorkBuffer(ThreadContext* context, int32_t slot) {
    if (context == nullptr || slot < 0 || slot >= kWorkBufferSlots) return;
    freeSlot(&context->workBuffers[slot]);
    context->workBufferCounts[slot] = 0;
}

}  // namespace zeb::fft

namespace zeb {

// A null context is turned away inside both callees. This must not run while a transform still
// uses a cached table or work buffer.
void releaseFftCache(ThreadContext* context) {
    fft::releaseAllTables(context);
    for (int32_t slot = 0; slot < kWorkBufferSlots; ++slot) fft::releaseWorkBuffer(context, slot);
}

}  // namespace zeb
