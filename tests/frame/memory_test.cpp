// The aligned allocator and the version records.
#include <limits>

#include "memory.h"
#include "zeb_test.h"

namespace {

// The heap block's start lies below p, no further than the slack allows.
void expectWellFormedBlock(void* p, size_t usableBytes) {
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_NE(p, nullptr);
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    EXPECT_EQ(address % 32, 0u);
    // The allocator keeps the start of the heap block in the pointer-sized word directly below the
    // address it hands out, and freeing depends on that word.
    const uintptr_t start = reinterpret_cast<uintptr_t>(static_cast<void**>(p)[-1]);
    // The gap must hold the stored pointer but be no larger than alignment requires: with 8-byte
    // pointers it lies between 8 and 39 bytes.
    EXPECT_GE(address - start, sizeof(void*));
    EXPECT_LT(address - start, 32 + sizeof(void*));
    memset(p, 0xEE, usableBytes);  // the whole requested size is writable
}

TEST(AlignedMalloc, BlocksAreAlignedAndHoldTheRequestedSize) {
    // A count of 0 still has to give an aligned, non-null block.
    for (int32_t count : {0, 1, 3, 7, 64, 1000, 123457}) {
        float* s = zebsMalloc(count);
        expectWellFormedBlock(s, size_t(count) * 4);
        FloatComplex* c = zebcMalloc(count);
        expectWellFormedBlock(c, size_t(count) * 8);
        zebFree(s);
        zebFree(c);
    }
    for (intptr_t bytes : {0, 1, 31, 32, 33, 4096}) {
        void* p = zeb::alignedMalloc(bytes);
        expectWellFormedBlock(p, size_t(bytes));
        zeb::zebFreeBlock(p);
    }
}

TEST(AlignedMalloc, SizesThatCannotBeRepresentedGiveNull) {
    EXPECT_EQ(zebsMalloc(-1), nullptr);
    EXPECT_EQ(zebcMalloc(std::numeric_limits<int32_t>::min()), nullptr);
    EXPECT_EQ(zeb::alignedMalloc(-1), nullptr);
    const intptr_t largest = std::numeric_limits<intptr_t>::max();
    EXPECT_EQ(zeb::alignedMalloc(largest), nullptr);
    // Even 20 bytes below the maximum, adding room for the alignment and the stored pointer would
    // overflow, so the size is refused.
    EXPECT_EQ(zeb::alignedMalloc(largest - 20), nullptr);
    // Here the element count fits and the multiplication by 4 is what overflows.
    EXPECT_EQ(zeb::alignedMallocElements(largest / 2, 4), nullptr);
#if INTPTR_MAX == INT32_MAX
    // On 32-bit x86 the byte size of these counts passes the address space.
    EXPECT_EQ(zebsMalloc(0x40000000), nullptr);
    // 0x20000000 elements of 8 bytes make 2^32, which is 0 in 32 bits; a wrapped product would ask
    // for an empty block and appear to succeed.
    EXPECT_EQ(zebcMalloc(0x20000000), nullptr);
    EXPECT_EQ(zebcMalloc(0x7FFFFFFF), nullptr);
#endif
}

TEST(AlignedMalloc, ExhaustionGivesNullAndReportsNothing) {
    zebtest::ReportRecorder recorder;
    zebTestSetStatus(0);
    // Makes the next two allocations fail, one for each type; the third, below, must work again.
    zebTestFailAllocations(0, 2);
    EXPECT_EQ(zebsMalloc(16), nullptr);
    EXPECT_EQ(zebcMalloc(16), nullptr);
    float* after = zebsMalloc(16);
    EXPECT_NE(after, nullptr);
    zebFree(after);
    // The null result is the only sign of exhaustion: no handler is called and the status stays 0.
    EXPECT_TRUE(recorder.expectNone());
    EXPECT_EQ(zebTestGetStatus(), 0);
}

TEST(ZebFree, NullDoesNothing) { zebFree(nullptr); }

TEST(LibVersion, NamesTheBoundTierAndIsConstant) {
    // Indexed by tier; the null entries are tiers 1 to 3, which have no implementations.
    const char* names[] = {"zebgnl.lib", nullptr, nullptr, nullptr, "zebs1l.lib", "zebs2l.lib"};
    const LibVersion* native = zebGetLibVersion();
    // Two calls return the same record, not a fresh copy.
    EXPECT_EQ(native, zebGetLibVersion());
    EXPECT_STREQ(native->libraryName, names[zebtest::nativeTier()]);
    for (int tier : zebtest::runnableTiers()) {
        if (zebTestBindTier(tier) == 0) continue;  // a tier still being filled
        const LibVersion* v = zebGetLibVersion();
        EXPECT_EQ(v->majorVersion, 4);
        EXPECT_EQ(v->minorVersion, 5);
        EXPECT_EQ(v->buildNumber, 0);
        EXPECT_STREQ(v->libraryName, names[tier]);
        EXPECT_STREQ(v->versionText, "4.5 ");
        EXPECT_STREQ(v->internalVersionText, "[4.5.2.82, 09/06/00]");
        EXPECT_STREQ(v->buildDateText, "Sep  7 2000");
        EXPECT_STREQ(v->callingConventionText, "Microsoft*");
    }
    // The loop leaves the last runnable tier bound, so the native one is put back.
    zebTestBindTier(zebtest::nativeTier());
}

}  // namespace
