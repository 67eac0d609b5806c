// Twiddle and bit-reversal tables, the per-thread cache and the work buffer.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <numeric>
#include <thread>
#include <vector>

#include "fft_entry_support.h"
#include "memory.h"

using zebtest::bits;
using zebtest::fromBits;
namespace fft = zeb::fft;

namespace {

// Checks the tables behind the tier 0 transform against sines and cosines computed in double
// precision, and against each other bit for bit. The tests drive the find-or-build, release and
// work buffer functions directly and then look into the thread's context, where each pointer is
// cached by order or slot. The fixture empties that cache around every test, so counts of cached
// tables start from zero. Several tests also make allocations fail on purpose, to see what state a
// failed build leaves behind.
class FftTables : public ::testing::Test {
  protected:
    void SetUp() override { fftest::clearCache(); }
    void TearDown() override {
        // Failure injection goes off first: a test stopped by a failed ASSERT may have left it on,
        // and the next test would inherit it.
        zebTestFailAllocations(0, 0);
        fftest::clearCache();
    }
};

struct FreeBlock {
    void operator()(void* p) const { zeb::zebFreeBlock(p); }
};

// Order 3 means n = 8, so the quarter wave is s[0] to s[2], both ends included.
TEST_F(FftTables, SineTableOfOrder3) {
    float* s = fft::buildSineTable(3);
    ASSERT_NE(s, nullptr);
    // Comparing bits rather than values also rejects a negative zero here.
    EXPECT_EQ(bits(s[0]), 0u);
    // S[1] = sin(pi/4) from the sine branch; S[2] = cos(0) from the cosine branch.
    EXPECT_EQ(bits(s[1]), bits(static_cast<float>(sin(fftest::kPi / 4)))) << s[1];
    EXPECT_EQ(bits(s[2]), bits(1.0f));
    zeb::zebFreeBlock(s);
}

// Each table is read through index n/4 inclusive, so order 2 has two entries and order 16 has
// 16385.
TEST_F(FftTables, SineTableIsTheRoundedSineForEveryIndex) {
    for (int m : {2, 5, 10, 16}) {
        float* s = fft::buildSineTable(m);
        ASSERT_NE(s, nullptr) << m;
        const intptr_t n = intptr_t{1} << m, q = n / 4;
        for (intptr_t i = 0; i <= q; ++i) {
            // The reference stays in double, so its own error is negligible next to half a float
            // ulp.
            const double exact = sin(2 * fftest::kPi * static_cast<double>(i) / static_cast<double>(n));
            // Correctly rounded but for values next to a rounding boundary.
            const double ulp = ldexp(1.0, ilogb(exact > 0 ? exact : 1.0) - 23);
            // ulp is the float spacing at the exact value: for 0.7071, ilogb gives -1, so ulp is
            // 2^-24 and the bound 2^-25. The factor 1.0001 allows for values almost midway between
            // two floats. Index 0 has no tolerance, and the 1.0 substituted above keeps ilogb away
            // from zero.
            ASSERT_LE(fabs(s[i] - exact), exact == 0 ? 0.0 : 0.5 * ulp * 1.0001)
                << "order " << m << " index " << i << ": " << s[i] << " vs " << exact;
        }
        EXPECT_EQ(bits(s[q]), bits(1.0f)) << m;
        zeb::zebFreeBlock(s);
    }
}

TEST_F(FftTables, Tier0TwiddleTableOfOrder2KeepsSignedZeros) {
    // The six entries checked below take 48 of these 64 bytes.
    ASSERT_EQ(fft::tier0TwiddleBytes(2), 4 * 8 + 32);
    FloatComplex* t = fft::findOrBuildTwiddle(fftest::context(), fft::kTier0Tables, 2);
    ASSERT_NE(t, nullptr);
    const uint32_t one = 0x3f800000, minusOne = 0xbf800000, zero = 0, minusZero = 0x80000000;
    // Record 0 is 1 three times; record 1 is w, w^2 and w^3 with w = -i. The imaginary part is a
    // negated sine, so sin 0 becomes -0, and the sign of each zero is part of the expected result.
    // Only a comparison of bits sees it, since -0 == 0 as floats.
    const uint32_t expected[6][2] = {{one, minusZero}, {one, minusZero},  {one, minusZero},
                                     {zero, minusOne}, {minusOne, minusZero}, {minusZero, one}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bits(t[i].re), expected[i][0]) << "entry " << i << " re " << t[i].re;
        EXPECT_EQ(bits(t[i].im), expected[i][1]) << "entry " << i << " im " << t[i].im;
    }
    EXPECT_EQ(fftest::context()->twiddleTables[2], t);
}

TEST_F(FftTables, Tier0TwiddleRecordsHoldThreePowersFromTheSineTable) {
    const int m = 10;
    const intptr_t n = 1024, q = 256;
    FloatComplex* t = fft::findOrBuildTwiddle(fftest::context(), fft::kTier0Tables, m);
    ASSERT_NE(t, nullptr);
    // The last record, j = q, is included: 257 records of three entries, the highest index being
    // 770.
    for (intptr_t j = 0; j <= q; ++j)
        for (int p = 1; p <= 3; ++p) {
            const double a = 2 * fftest::kPi * static_cast<double>(p * j) / n;
            // Record j holds w^j, w^2j and w^3j side by side; for j = 5 they are entries 15, 16
            // and 17.
            const FloatComplex w = t[3 * j + p - 1];
            // The tolerance is just over 2^-24, the spacing of floats right below 1, so it allows
            // for rounding and little else.
            ASSERT_NEAR(w.re, cos(a), 6e-8) << "record " << j << " power " << p;
            ASSERT_NEAR(w.im, -sin(a), 6e-8) << "record " << j << " power " << p;
        }
    // Components recur bit for bit: w^(2j) of record j is w^j of record 2j.
    for (intptr_t j = 0; 2 * j <= q; ++j) {
        // For j = 3 these are entries 10 and 18, both w^6. The loop stops at 2j = q because record
        // 2j must exist.
        ASSERT_EQ(bits(t[3 * j + 1].re), bits(t[3 * (2 * j)].re)) << j;
        ASSERT_EQ(bits(t[3 * j + 1].im), bits(t[3 * (2 * j)].im)) << j;
    }
}

// Every twiddle must be a table value with at most its sign changed. For k = 20 of 64 the angle is
// 112.5 degrees, so the real part is -s[4] and the imaginary part -s[12]. Any further arithmetic
// on the values would break the bit matches between tables.
TEST_F(FftTables, QuadrantSelectionNegatesOnly) {
    const int m = 6;
    float* s = fft::buildSineTable(m);
    ASSERT_NE(s, nullptr);
    const intptr_t n = 64, q = 16;
    // The range ends at 3q because the third power in the last record, j = q, needs that index.
    for (intptr_t k = 0; k <= 3 * q; ++k) {
        const FloatComplex w = fft::twiddleFromSine(s, m, k);
        const double a = 2 * fftest::kPi * static_cast<double>(k) / n;
        EXPECT_NEAR(w.re, cos(a), 6e-8) << k;
        EXPECT_NEAR(w.im, -sin(a), 6e-8) << k;
        bool reFound = false, imFound = false;
        for (intptr_t i = 0; i <= q; ++i) {
            // Masking off the sign bit compares magnitudes only, so -0 also matches s[0].
            reFound |= (bits(w.re) & 0x7fffffffu) == bits(s[i]);
            imFound |= (bits(w.im) & 0x7fffffffu) == bits(s[i]);
        }
        EXPECT_TRUE(reFound && imFound) << k;
    }
    zeb::zebFreeBlock(s);
}

TEST_F(FftTables, SplitTwiddleTableHoldsFirstAndThirdPowers) {
    for (int m : {3, 4, 10}) {
        FloatComplex* t = fft::findOrBuildSplitTwiddle(fftest::context(), m);
        ASSERT_NE(t, nullptr) << m;
        EXPECT_EQ(fftest::context()->splitTwiddleTables[m], t);
        const intptr_t n = intptr_t{1} << m, q = n / 4;
        // Room for n/2 entries, while records 1 to q - 1 fill n/2 - 2: for order 3, two of four.
        // The rest is left unchecked.
        EXPECT_EQ(fft::splitTwiddleBytes(m), static_cast<intptr_t>(n / 2 * sizeof(FloatComplex)));
        for (intptr_t j = 1; j < q; ++j)
            for (int p : {1, 3}) {
                const double a = 2 * fftest::kPi * static_cast<double>(p * j) / static_cast<double>(n);
                // Records start at j = 1, so j = 2 has w^2 in entry 2 and w^6 in entry 3.
                const FloatComplex w = t[2 * (j - 1) + (p == 3)];
                ASSERT_NEAR(w.re, cos(a), 6e-8) << m << " record " << j << " power " << p;
                ASSERT_NEAR(w.im, -sin(a), 6e-8) << m << " record " << j << " power " << p;
            }
    }
}

// An order above tier 0's direct limit of 10, with the number of entries expected after the
// quarter wave.
struct LargeCase {
    int order;
    intptr_t tailEntries;
};

TEST_F(FftTables, LargeTwiddleTableHasTheQuarterWaveAndTheTier0Tail) {
    for (LargeCase c : {LargeCase{11, 0}, LargeCase{14, 0}, LargeCase{15, 4096}, LargeCase{17, 4096}}) {
        const intptr_t n = intptr_t{1} << c.order, q = n / 4;
        // Order 15 is the lowest case with a tail: 8192 quarter-wave entries plus 4096 make 12288.
        ASSERT_EQ(fft::largeTwiddleEntries(fft::kTier0Tables, c.order), q + c.tailEntries) << c.order;
        FloatComplex* t = fft::findOrBuildTwiddle(fftest::context(), fft::kTier0Tables, c.order);
        ASSERT_NE(t, nullptr) << c.order;
        zeb::ThreadContext* ctx = fftest::context();
        // The large table is returned; the limit order's table is built with it.
        EXPECT_EQ(ctx->largeTwiddleTables[c.order], t);
        EXPECT_EQ(ctx->twiddleTables[c.order], nullptr);
        EXPECT_NE(ctx->twiddleTables[10], nullptr);
        // Checks the first 64 entries one by one, then every 37th; the odd step keeps the samples
        // from all falling on multiples of a power of two.
        for (intptr_t i = 0; i < q; i += (i < 64 ? 1 : 37)) {
            const double a = 2 * fftest::kPi * static_cast<double>(i) / static_cast<double>(n);
            ASSERT_NEAR(t[i].re, cos(a), 6e-8) << c.order << " entry " << i;
            ASSERT_NEAR(t[i].im, -sin(a), 6e-8) << c.order << " entry " << i;
        }
        for (intptr_t i = 0; i < c.tailEntries; ++i) {
            // The tail repeats first-part entries at the stride of the 16384-point transform.
            const FloatComplex w = t[q + i];
            // The stride is 2 for order 15 and 8 for order 17, where the last tail entry repeats
            // entry 32760, still inside the quarter wave of 32768.
            const FloatComplex e = t[i * (n / 16384)];
            ASSERT_EQ(bits(w.re), bits(e.re)) << c.order << " tail " << i;
            ASSERT_EQ(bits(w.im), bits(e.im)) << c.order << " tail " << i;
        }
    }
}

TEST_F(FftTables, BitRevTablesOfOrders3And4) {
    int32_t* t3 = fft::findOrBuildBitRev(fftest::context(), 3);
    ASSERT_NE(t3, nullptr);
    // There are n/4 + 1 entries and the last is 0. Zeros occur earlier too, at index 0 here and at
    // index 2 for order 4, so the first zero does not mark the end.
    EXPECT_EQ(std::vector<int32_t>(t3, t3 + 3), (std::vector<int32_t>{0, 4, 0}));
    int32_t* t4 = fft::findOrBuildBitRev(fftest::context(), 4);
    ASSERT_NE(t4, nullptr);
    EXPECT_EQ(std::vector<int32_t>(t4, t4 + 5), (std::vector<int32_t>{4, 8, 0, 12, 0}));
    EXPECT_EQ(fftest::context()->bitRevTables[4], t4);
}

TEST_F(FftTables, PermutationsOfOrders3And4) {
    struct Case {
        int order;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {2, {0, 2, 1, 3}},
        {3, {0, 4, 2, 6, 1, 5, 3, 7}},
        {4, {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}},
    };
    for (const Case& c : cases) {
        const int n = 1 << c.order;
        std::vector<FloatComplex> x(n);
        // Each element carries its own index, negated in the imaginary part, so a swap that moved
        // only one half of an element would show.
        for (int i = 0; i < n; ++i) x[i] = FloatComplex{static_cast<float>(i), -static_cast<float>(i)};
        int32_t* t = fft::findOrBuildBitRev(fftest::context(), c.order);
        ASSERT_NE(t, nullptr);
        fft::bitRevPermuteTier0(x.data(), n, t);
        for (int i = 0; i < n; ++i) {
            // Position i must hold the element whose index is i with its bits reversed: for order
            // 3, position 1 (001) receives element 4 (100).
            EXPECT_EQ(x[i].re, static_cast<float>(c.expected[i])) << "order " << c.order << " index " << i;
            EXPECT_EQ(x[i].im, -static_cast<float>(c.expected[i])) << "order " << c.order << " index " << i;
        }
    }
}

TEST_F(FftTables, PermutationReversesEveryIndexAndKeepsBitPatterns) {
    for (int m = 0; m <= 16; ++m) {
        const intptr_t n = intptr_t{1} << m;
        int32_t* t = fft::findOrBuildBitRev(fftest::context(), m);
        ASSERT_NE(t, nullptr) << m;
        // Orders 0 and 1 have nothing to swap, yet still get a table of one entry, so callers
        // receive a non-null pointer.
        ASSERT_EQ(fft::bitRevEntries(m), m < 2 ? 1 : n / 4 + 1);
        if (m >= 2) {
            EXPECT_EQ(t[n / 4], 0) << m;
        }
        zebtest::Guarded<FloatComplex> x(n, 8);
        // NaN payloads and signed zeros must move as they are.
        for (intptr_t i = 0; i < n; ++i)
            x[i] = FloatComplex{fromBits(0x7fa00000u + static_cast<uint32_t>(i)),
                                fromBits(0x80000000u + static_cast<uint32_t>(i))};
        fft::bitRevPermuteTier0(x.data(), n, t);
        for (intptr_t p = 0; p < n; ++p) {
            const uint32_t src = fftest::reverseBits(static_cast<uint32_t>(p), m);
            ASSERT_EQ(bits(x[p].re), 0x7fa00000u + src) << "order " << m << " position " << p;
            ASSERT_EQ(bits(x[p].im), 0x80000000u + src) << "order " << m << " position " << p;
        }
        EXPECT_TRUE(x.intact()) << m;
    }
}

TEST_F(FftTables, FindOrBuildCachesPerOrderAndRejectsBadOrders) {
    zeb::ThreadContext* ctx = fftest::context();
    FloatComplex* a = fft::findOrBuildTwiddle(ctx, fft::kTier0Tables, 7);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(fft::findOrBuildTwiddle(ctx, fft::kTier0Tables, 7), a);
    int32_t* b = fft::findOrBuildBitRev(ctx, 7);
    EXPECT_EQ(fft::findOrBuildBitRev(ctx, 7), b);
    // Orders 0 to 31 have slots, so these lie just outside on both sides. The release calls return
    // nothing; their only check is the count of two at the end, the twiddle and bit-reversal
    // tables of order 7.
    for (int bad : {-1, 32, 40}) {
        EXPECT_EQ(fft::findOrBuildTwiddle(ctx, fft::kTier0Tables, bad), nullptr) << bad;
        EXPECT_EQ(fft::findOrBuildSplitTwiddle(ctx, bad), nullptr) << bad;
        EXPECT_EQ(fft::findOrBuildBitRev(ctx, bad), nullptr) << bad;
        fft::releaseTwiddleFamily(ctx, fft::kTier0Tables, bad);
        fft::releaseSplitFamily(ctx, bad);
        fft::releaseBitRev(ctx, bad);
    }
    EXPECT_EQ(fftest::cachedTableCount(), 2);
}

TEST_F(FftTables, FailedBuildsLeaveTheSlotEmpty) {
    zeb::ThreadContext* ctx = fftest::context();
    // The table itself, then its sine table.
    for (int skip : {0, 1}) {
        // The first argument is how many allocations to let through, the second how many to fail
        // after them. One failure is used up by each build, so the split table below needs it set
        // again.
        zebTestFailAllocations(skip, 1);
        EXPECT_EQ(fft::findOrBuildTwiddle(ctx, fft::kTier0Tables, 6), nullptr) << skip;
        EXPECT_EQ(ctx->twiddleTables[6], nullptr) << skip;
        zebTestFailAllocations(skip, 1);
        EXPECT_EQ(fft::findOrBuildSplitTwiddle(ctx, 6), nullptr) << skip;
        EXPECT_EQ(ctx->splitTwiddleTables[6], nullptr) << skip;
    }
    // Above the limit: the limit order's table builds, the large one fails.
    zebTestFailAllocations(2, 1);
    // The first two allocations serve the order 10 table and its sine table; the third, the first
    // for the large table, fails. The finished order 10 table stays cached.
    EXPECT_EQ(fft::findOrBuildTwiddle(ctx, fft::kTier0Tables, 12), nullptr);
    EXPECT_NE(ctx->twiddleTables[10], nullptr);
    EXPECT_EQ(ctx->largeTwiddleTables[12], nullptr);
    zebTestFailAllocations(0, 1);
    EXPECT_EQ(fft::findOrBuildBitRev(ctx, 6), nullptr);
    EXPECT_EQ(ctx->bitRevTables[6], nullptr);
    zebTestFailAllocations(0, 0);
    // Only the order 10 table is left, so no failed build has cached anything.
    EXPECT_EQ(fftest::cachedTableCount(), 1);
}

TEST_F(FftTables, ReleaseFamiliesFollowTheDirectLimit) {
    zeb::ThreadContext* ctx = fftest::context();
    ASSERT_NE(fft::findOrBuildTwiddle(ctx, fft::kTier0Tables, 12), nullptr);
    // Above the limit the split table of order 10 is used, which is why slot 10 and not slot 12 is
    // examined below.
    ASSERT_NE(fft::findOrBuildSplitTwiddle(ctx, 12), nullptr);
    ASSERT_NE(fft::findOrBuildTwiddle(ctx, fft::kTier0Tables, 9), nullptr);
    ASSERT_EQ(fftest::cachedTableCount(), 4);  // twiddle 10 and 9, split 10, large 12
    fft::releaseSplitFamily(ctx, 12);
    EXPECT_EQ(ctx->splitTwiddleTables[10], nullptr);
    // The large table goes with the split family as well, while the direct twiddle table of order
    // 10 stays until its own family is released.
    EXPECT_EQ(ctx->largeTwiddleTables[12], nullptr);
    EXPECT_NE(ctx->twiddleTables[10], nullptr);
    fft::releaseTwiddleFamily(ctx, fft::kTier0Tables, 13);  // the limit table goes with any higher order
    EXPECT_EQ(ctx->twiddleTables[10], nullptr);
    EXPECT_NE(ctx->twiddleTables[9], nullptr);
    fft::releaseTwiddleFamily(ctx, fft::kTier0Tables, 9);
    EXPECT_EQ(fftest::cachedTableCount(), 0);
}

TEST_F(FftTables, ReleaseAllEmptiesEveryTableSlotAndKeepsTheWorkBuffer) {
    zeb::ThreadContext* ctx = fftest::context();
    for (int m : {0, 3, 10, 12, 16}) {
        ASSERT_NE(fft::findOrBuildTwiddle(ctx, fft::kTier0Tables, m), nullptr) << m;
        ASSERT_NE(fft::findOrBuildSplitTwiddle(ctx, m), nullptr) << m;
        ASSERT_NE(fft::findOrBuildBitRev(ctx, m), nullptr) << m;
    }
    // The find-or-build calls above leave the reserved slots alone, so two blocks are placed by
    // hand. The context owns them from here on, and the test must not free them itself.
    ctx->reservedTables[0][5] = zeb::alignedMalloc(64);
    ctx->reservedTables[1][31] = zeb::alignedMalloc(64);
    FloatComplex* work = fft::getWorkBuffer(ctx, 100, 3);
    ASSERT_NE(work, nullptr);
    fft::releaseAllTables(ctx);
    for (int m = 0; m < zeb::kFftOrderSlots; ++m) {
        EXPECT_EQ(ctx->bitRevTables[m], nullptr) << m;
        EXPECT_EQ(ctx->largeTwiddleTables[m], nullptr) << m;
        EXPECT_EQ(ctx->twiddleTables[m], nullptr) << m;
        EXPECT_EQ(ctx->splitTwiddleTables[m], nullptr) << m;
        EXPECT_EQ(ctx->reservedTables[0][m], nullptr) << m;
        EXPECT_EQ(ctx->reservedTables[1][m], nullptr) << m;
    }
    // The work buffer has its own release function, so dropping the tables must leave both its
    // pointer and its count as they were.
    EXPECT_EQ(ctx->workBuffers[3], work);
    EXPECT_EQ(ctx->workBufferCounts[3], 100);
}

TEST_F(FftTables, WorkBufferIsReusedWhenLargeEnoughAndReplacedOtherwise) {
    zeb::ThreadContext* ctx = fftest::context();
    FloatComplex* a = fft::getWorkBuffer(ctx, 1000, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 32, 0u);
    EXPECT_EQ(fft::getWorkBuffer(ctx, 10, 3), a);
    EXPECT_EQ(fft::getWorkBuffer(ctx, 1000, 3), a);
    // The count is the size held, not the last request: asking for 10 elements must not shrink it.
    EXPECT_EQ(ctx->workBufferCounts[3], 1000);
    FloatComplex* b = fft::getWorkBuffer(ctx, 1001, 3);
    ASSERT_NE(b, nullptr);
    // The new block is not compared with the old one, because the allocator may hand out the same
    // address again.
    EXPECT_EQ(ctx->workBuffers[3], b);
    EXPECT_EQ(ctx->workBufferCounts[3], 1001);
    b[1000] = FloatComplex{1, 2};  // the whole count is usable
    // A bad count or slot is refused before the held buffer is touched; the valid slots are 0 to
    // 3.
    for (int bad : {0, -5}) EXPECT_EQ(fft::getWorkBuffer(ctx, bad, 3), nullptr) << bad;
    for (int slot : {-1, 4}) EXPECT_EQ(fft::getWorkBuffer(ctx, 10, slot), nullptr) << slot;
    EXPECT_EQ(ctx->workBuffers[3], b);
    // A failed growth leaves the slot empty rather than too small.
    zebTestFailAllocations(0, 1);
    EXPECT_EQ(fft::getWorkBuffer(ctx, 5000, 3), nullptr);
    // From here b must not be used. The count has to drop to 0 with the pointer, or a later small
    // request would seem to be met by a buffer that is gone.
    EXPECT_EQ(ctx->workBuffers[3], nullptr);
    EXPECT_EQ(ctx->workBufferCounts[3], 0);
    zebTestFailAllocations(0, 0);
    ASSERT_NE(fft::getWorkBuffer(ctx, 7, 1), nullptr);
    fft::releaseWorkBuffer(ctx, 1);
    EXPECT_EQ(ctx->workBuffers[1], nullptr);
    EXPECT_EQ(ctx->workBufferCounts[1], 0);
    fft::releaseWorkBuffer(ctx, 9);  // out of range: nothing
}

// The sizes of the largest orders are computed in pointer width: they are
// exact where they fit and refused (-1) where they do not, never wrapped.
TEST_F(FftTables, SizesOfTheLargestOrdersNeverWrap) {
    const bool wide = sizeof(void*) == 8;
    EXPECT_EQ(fft::fftLength(30), intptr_t{1} << 30);
    // 2^31 is one more than a 32-bit intptr_t can hold. The quarter length of the same order,
    // 2^29, fits and must be returned even there.
    EXPECT_EQ(fft::fftLength(31), wide ? static_cast<intptr_t>(int64_t{1} << 31) : -1);
    EXPECT_EQ(fft::quarterLength(31), intptr_t{1} << 29);
    const intptr_t large31 = fft::largeTwiddleEntries(fft::kTier0Tables, 31);
    EXPECT_EQ(large31, (intptr_t{1} << 29) + 4096);
    // (2^29 + 4096) * 8 is 2^32 + 32768. Wrapped to 32 bits it would be 32768, a small allocation
    // that succeeds and is then overrun.
    EXPECT_EQ(fft::tableBytes(large31, sizeof(FloatComplex)),
              wide ? static_cast<intptr_t>((int64_t{1} << 32) + 32768) : -1);
    EXPECT_EQ(fft::tableBytes(fft::bitRevEntries(31), sizeof(int32_t)),
              wide ? static_cast<intptr_t>((int64_t{1} << 31) + 4) : -1);
    // 2^28 entries of 8 bytes make exactly 2^31, the first size too large for 32 bits.
    EXPECT_EQ(fft::tableBytes(fft::quarterLength(30), sizeof(FloatComplex)),
              wide ? static_cast<intptr_t>(int64_t{1} << 31) : -1);
    // A refused entry count of -1 passes through as -1, so the size functions can be nested
    // without a check in between.
    EXPECT_EQ(fft::tableBytes(-1, 8), -1);
    EXPECT_EQ(fft::bitRevEntries(32), -1);
    EXPECT_EQ(fft::bitRevEntries(-1), -1);
    if (!wide) {
        // Nothing of order 31 fits the 32-bit address space: refused without allocating.
        zeb::ThreadContext* ctx = fftest::context();
        EXPECT_EQ(fft::findOrBuildTwiddle(ctx, fft::kTier0Tables, 31), nullptr);
        EXPECT_EQ(fft::findOrBuildBitRev(ctx, 31), nullptr);
        EXPECT_EQ(fft::buildSineTable(31), nullptr);
    }
}

TEST_F(FftTables, TablesAreCachedPerThread) {
    zeb::ThreadContext* mainContext = fftest::context();
    void* built[4] = {};
    // Starts at -1, so a worker that never stored its status cannot pass for success.
    int status = -1;
    std::thread worker([&] {
        // A report would set the status; the default handler returns in this mode.
        zebTestSetErrorMode(1);
        // With FFT_INIT and no data the call only builds tables: for order 12 the large one, the
        // direct one of order 10 and the bit reversal.
        zeb::tier0::zebcFft(nullptr, 12, FFT_INIT);
        status = zebTestGetStatus();
        zeb::ThreadContext* ctx = fftest::context();
        built[0] = ctx->largeTwiddleTables[12];
        built[1] = ctx->twiddleTables[10];
        built[2] = ctx->bitRevTables[12];
        // Set only if both threads share one context, so the check below expects null.
        built[3] = ctx == mainContext ? ctx : nullptr;
        // The thread's tables go with its context at thread exit.
    });
    // The join orders the worker's writes before the reads below. The pointers may only be
    // compared with null, as the tables went with the worker's context.
    worker.join();
    EXPECT_EQ(status, 0);
    EXPECT_NE(built[0], nullptr);
    EXPECT_NE(built[1], nullptr);
    EXPECT_NE(built[2], nullptr);
    EXPECT_EQ(built[3], nullptr);
    EXPECT_EQ(fftest::cachedTableCount(), 0);
}

// Threads that transform at once each build and use their own tables and get
// the results of a single thread bit for bit.
TEST_F(FftTables, ConcurrentThreadsGetTheSingleThreadResults) {
    // One order within the direct limit, one with a large table without a tail, and one with a
    // tail.
    const int orders[] = {8, 12, 15};
    const int flagSets[] = {FFT_FORWARD, FFT_FORWARD | FFT_OUT_BITREV, FFT_INVERSE | FFT_NO_SCALE};
    std::vector<std::vector<FloatComplex>> expected;
    for (int order : orders)
        for (int flags : flagSets) {
            std::vector<FloatComplex> x = fftest::randomSamples(size_t{1} << order, 77u + order);
            zeb::tier0::zebcFft(x.data(), order, flags);
            expected.push_back(x);
        }
    constexpr int kThreads = 4;
    int mismatches[kThreads] = {};
    int statuses[kThreads] = {};
    std::vector<std::thread> workers;
    // The thread number is captured by value because the loop changes it while workers run. Each
    // worker writes only its own element of the two result arrays, so they need no lock.
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            zebTestSetErrorMode(1);
            // The first round builds this thread's tables; the later rounds run on the cached
            // ones.
            for (int round = 0; round < 3; ++round) {
                size_t e = 0;
                // The loops must nest as in the single-thread pass, since e counts through its
                // nine results in that order.
                for (int order : orders)
                    for (int flags : flagSets) {
                        // The same seed must give the same samples in every thread, or the results
                        // could not be compared.
                        std::vector<FloatComplex> x = fftest::randomSamples(size_t{1} << order, 77u + order);
                        zeb::tier0::zebcFft(x.data(), order, flags);
                        mismatches[t] += memcmp(x.data(), expected[e].data(), x.size() * sizeof(FloatComplex)) != 0;
                        ++e;
                    }
            }
            statuses[t] = zebTestGetStatus();
        });
    for (std::thread& w : workers) w.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
        EXPECT_EQ(statuses[t], 0) << "thread " << t;
    }
}

}  // namespace
