// zebcFft's checks, its table cache, FFT_INIT / FFT_RELEASE and the
// out-of-memory path.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "../../src/fft/entry.h"
#include "../../src/fft/kernels.h"
#include "fft_entry_support.h"

using zebtest::bits;
namespace fft = zeb::fft;

namespace {

// Runs once per tier. CacheTest empties this thread's cache before and after each test, so a
// non-null slot seen here was filled by the test itself.
class FftEntry : public fftest::CacheTest {
  protected:
    // These tiers keep a work buffer in slot 3 and have no split tables. Tier 0 has it the other
    // way round, so the tests branch on this.
    bool simdTier() const { return tier() >= 4; }

    // The twiddle slot that a natural-output call of `order` fills.
    void* twiddleSlot(int order) const {
        // The limit differs by tier: order 12 lands in largeTwiddleTables where the limit is 10,
        // but in twiddleTables in tier 5, where it is 14.
        zeb::ThreadContext* c = fftest::context();
        return order > limit() ? c->largeTwiddleTables[order] : c->twiddleTables[order];
    }
};

// One call that must be refused, with the exact condition text it has to report.
struct CheckCase {
    int order;
    // Null samples are combined with other faults to show which check comes first.
    bool nullSamps;
    int flags;
    const char* condition;
};

// Exactly one report is expected per call, so cases with several faults pin down the order of the
// checks: order range, null samples, both directions, no direction, then the pairs 64/128, 64/32
// and 32/128. For example, order 40 with null samples and both directions reports only "order>31",
// and a call with all three ordering flags reports the 64/128 pair.
TEST_P(FftEntry, ChecksRunInOrderAndLeaveTheSamplesUntouched) {
    const CheckCase cases[] = {
        {-1, false, FFT_FORWARD, "order<0"},
        {INT32_MIN, true, 0, "order<0"},
        {32, false, FFT_FORWARD, "order>31"},
        {40, true, FFT_FORWARD | FFT_INVERSE, "order>31"},
        {3, true, FFT_FORWARD, "samps==0"},
        {3, true, FFT_FORWARD | FFT_INVERSE, "samps==0"},
        {3, true, 0, "samps==0"},
        {3, false, FFT_FORWARD | FFT_INVERSE, "(flags & 1) && (flags & 2)"},
        {3, false, FFT_FORWARD | FFT_INVERSE | FFT_IN_BITREV | FFT_OUT_BITREV, "(flags & 1) && (flags & 2)"},
        {3, false, 0, "(flags & 1)==0 && (flags & 2)==0"},
        {0, false, FFT_NO_SCALE | FFT_NATURAL_ORDER, "(flags & 1)==0 && (flags & 2)==0"},
        {3, false, FFT_FORWARD | FFT_IN_BITREV | FFT_OUT_BITREV, "(flags & 64) && (flags & 128)"},
        {3, false, FFT_INVERSE | FFT_IN_BITREV | FFT_OUT_BITREV | FFT_NATURAL_ORDER,
         "(flags & 64) && (flags & 128)"},
        {3, false, FFT_FORWARD | FFT_IN_BITREV | FFT_NATURAL_ORDER, "(flags & 64) && (flags & 32)"},
        {3, false, FFT_INVERSE | FFT_NATURAL_ORDER | FFT_OUT_BITREV, "(flags & 32) && (flags & 128)"},
        {12, false, FFT_FORWARD | FFT_NATURAL_ORDER | FFT_OUT_BITREV, "(flags & 32) && (flags & 128)"},
    };
    for (const CheckCase& c : cases) {
        // Eight samples are what order 3 needs. The order 12 case would span 4096, so it relies on
        // being refused before any sample is touched.
        zebtest::Guarded<FloatComplex> buffer(8);
        for (int i = 0; i < 8; ++i) buffer[i] = FloatComplex{static_cast<float>(i + 1), -0.5f * i};
        const std::vector<FloatComplex> before = buffer.values();
        zebtest::ReportRecorder recorder;
        zebcFft(c.nullSamps ? nullptr : buffer.data(), c.order, c.flags);
        EXPECT_TRUE(recorder.expectOnly("zebcFft", c.condition, "zebffts"))
            << "tier " << tier() << " order " << c.order << " flags " << c.flags;
        // An argument fault leaves status -5, unlike the -4 of the out-of-memory path.
        EXPECT_EQ(zebTestGetStatus(), -5);
        EXPECT_EQ(memcmp(buffer.data(), before.data(), 8 * sizeof(FloatComplex)), 0)
            << "tier " << tier() << " order " << c.order << " flags " << c.flags;
        EXPECT_TRUE(buffer.intact());
        // The tables come before the sample and flag checks.
        if (c.order >= 0 && c.order <= 31) {
            // A refused call still fills the cache once its order is in range. The cache is not
            // cleared between cases, so the later order 3 cases find the table of the first one.
            EXPECT_NE(fftest::context()->bitRevTables[c.order], nullptr) << c.condition;
        }
        // Reset so that the next case cannot pass on the status left by this one.
        zebTestSetStatus(0);
    }
}

// Each order, valid or not, is paired with flags that would otherwise be refused or would build
// tables. The mask 0x7ffffff7 sets every bit except 8 and the sign bit.
TEST_P(FftEntry, ReleaseTakesPrecedenceAndReportsNothing) {
    zeb::ThreadContext* ctx = fftest::context();
    for (int order : {-1, 40, INT32_MIN, 5}) {
        for (int extra : {0, FFT_FORWARD | FFT_INVERSE, FFT_INIT | FFT_IN_BITREV | FFT_OUT_BITREV, 0x7ffffff7}) {
            // A buffer in slot 3 goes whatever the order.
            ASSERT_NE(fft::getWorkBuffer(ctx, 16, 3), nullptr);
            zebtest::Guarded<FloatComplex> buffer(4);
            buffer[0] = FloatComplex{1, 2};
            zebtest::ReportRecorder recorder;
            // Masks with bit 1 set also pass null samples, which must not be reported either.
            zebcFft(extra & 1 ? nullptr : buffer.data(), order, FFT_RELEASE | extra);
            EXPECT_TRUE(recorder.expectNone()) << "tier " << tier() << " order " << order << " flags " << extra;
            EXPECT_EQ(buffer[0].re, 1.0f);
            EXPECT_EQ(ctx->workBuffers[3], nullptr) << "tier " << tier() << " order " << order;
            // Pointer and element count describe one buffer and have to be cleared together.
            EXPECT_EQ(ctx->workBufferCounts[3], 0);
            // One of the masks contains FFT_INIT, so a count of zero also shows that release wins
            // over init and builds nothing.
            EXPECT_EQ(fftest::cachedTableCount(), 0) << "tier " << tier() << " order " << order;
        }
    }
}

TEST_P(FftEntry, InitCachesTheTablesOfTheOrderOnly) {
    zeb::ThreadContext* ctx = fftest::context();
    // limit() is the last order with a twiddle table of its own and limit() + 1 the first that
    // needs a large table. Order 16 lies above the limit in every tier.
    for (int order : {0, 1, 4, limit(), limit() + 1, 16}) {
        zebtest::ReportRecorder recorder;
        // FFT_INIT needs neither samples nor a direction flag; the same call without it would be
        // refused for both.
        zebcFft(nullptr, order, FFT_INIT);
        EXPECT_TRUE(recorder.expectNone()) << "tier " << tier() << " order " << order;
        EXPECT_NE(twiddleSlot(order), nullptr) << "tier " << tier() << " order " << order;
        EXPECT_NE(ctx->bitRevTables[order], nullptr) << "tier " << tier() << " order " << order;
        // Above the limit two twiddle tables work together: with limit 10, order 11 fills
        // largeTwiddleTables[11] and twiddleTables[10], and twiddleTables[11] stays empty.
        if (order > limit()) {
            EXPECT_NE(ctx->twiddleTables[limit()], nullptr);
            EXPECT_EQ(ctx->twiddleTables[order], nullptr);
        }
        // The work buffer has one fixed size, whatever the order.
        EXPECT_EQ(ctx->workBufferCounts[3], simdTier() ? fft::kFftWorkBufferElements : 0);
        EXPECT_EQ(ctx->workBuffers[3] != nullptr, simdTier());
        // The call reuses what is cached.
        void* twiddle = twiddleSlot(order);
        void* bitRev = ctx->bitRevTables[order];
        std::vector<FloatComplex> x(size_t{1} << order, FloatComplex{1, 0});
        zebcFft(x.data(), order, FFT_FORWARD);
        // An unchanged pointer shows that the transform took the cached table instead of building
        // another.
        EXPECT_EQ(twiddleSlot(order), twiddle);
        EXPECT_EQ(ctx->bitRevTables[order], bitRev);
        EXPECT_TRUE(recorder.expectNone());
        // Release undoes it: the order's family and table, the work buffer.
        zebcFft(nullptr, order, FFT_RELEASE);
        // Above the limit three tables have to go: the large one, the one at the limit and the
        // bit-reversal table. Releasing only the slots at `order` would leave a count of 1.
        EXPECT_EQ(fftest::cachedTableCount(), 0) << "tier " << tier() << " order " << order;
        EXPECT_EQ(ctx->workBuffers[3], nullptr);
    }
}

TEST_P(FftEntry, OrderZeroLeavesTheSampleUnchanged) {
    for (int flags : std::initializer_list<int>{FFT_FORWARD, FFT_INVERSE, FFT_INVERSE | FFT_NO_SCALE, FFT_FORWARD | FFT_OUT_BITREV,
                      FFT_INVERSE | FFT_IN_BITREV}) {
        // Both values expose needless arithmetic: adding +0 would turn -0 into +0, and a subnormal
        // is lost wherever subnormals are flushed to zero.
        FloatComplex x{-0.0f, 3.0e-41f};  // a signed zero and a subnormal
        zebtest::ReportRecorder recorder;
        zebcFft(&x, 0, flags);
        EXPECT_TRUE(recorder.expectNone());
        // Compared as bits because -0.0f == 0.0f would hide a lost sign.
        EXPECT_EQ(bits(x.re), 0x80000000u) << "tier " << tier() << " flags " << flags;
        EXPECT_EQ(bits(x.im), bits(3.0e-41f)) << "tier " << tier() << " flags " << flags;
    }
}

TEST_P(FftEntry, MissingTablesAfterTheRetryReportNoMemory) {
    zeb::ThreadContext* ctx = fftest::context();
    // Orders 3 and 12 are of no use to the order 6 call below. They are there to show that its
    // retry empties the whole cache, not just its own slots.
    zebcFft(nullptr, 3, FFT_INIT);
    zebcFft(nullptr, 12, FFT_INIT);
    // Null in tier 0 and a real buffer in the SIMD tiers; the comparison at the end holds for
    // both.
    void* work = ctx->workBuffers[3];
    ASSERT_GT(fftest::cachedTableCount(), 0);
    zebtest::Guarded<FloatComplex> buffer(64);
    for (int i = 0; i < 64; ++i) buffer[i] = FloatComplex{static_cast<float>(i), 1};
    const std::vector<FloatComplex> before = buffer.values();
    zebtest::ReportRecorder recorder;
    // The first argument is the number of allocations let through, the second how many fail after
    // that. 1000 is more than the call attempts, so the retry fails too.
    zebTestFailAllocations(0, 1000);
    zebcFft(buffer.data(), 6, FFT_FORWARD);
    zebTestFailAllocations(0, 0);
    EXPECT_TRUE(recorder.expectOnly("zebcFft", "No working Twd memory", "zebffts", -4)) << "tier " << tier();
    EXPECT_EQ(zebTestGetStatus(), -4);
    EXPECT_EQ(memcmp(buffer.data(), before.data(), sizeof(FloatComplex) * 64), 0);
    // Release-all emptied the cache before the retry; the work buffer stays.
    EXPECT_EQ(fftest::cachedTableCount(), 0);
    EXPECT_EQ(ctx->workBuffers[3], work);
    zebTestSetStatus(0);
}

TEST_P(FftEntry, LargestOrdersReportNoMemoryWithoutOverflowing) {
    // The allocator is made to fail, so nothing of 16 GiB is ever requested;
    // on 32-bit builds the sizes alone are refused.
    for (int order : {30, 31}) {
        zebtest::ReportRecorder recorder;
        zebTestFailAllocations(0, 1000);
        // Two samples stand for 2^30 or 2^31, so the call must give up before it reads or writes
        // beyond them.
        FloatComplex dummy[2] = {{1, 2}, {3, 4}};
        zebcFft(dummy, order, FFT_FORWARD);
        zebTestFailAllocations(0, 0);
        EXPECT_TRUE(recorder.expectOnly("zebcFft", "No working Twd memory", "zebffts", -4))
            << "tier " << tier() << " order " << order;
        EXPECT_EQ(dummy[0].re, 1.0f);
        EXPECT_EQ(fftest::cachedTableCount(), 0);
    }
    if (sizeof(void*) == 4) {
        zebtest::ReportRecorder recorder;
        // No failure is injected here: the report has to come from the size computation itself.
        zebcFft(nullptr, 31, FFT_INIT);
        EXPECT_TRUE(recorder.expectOnly("zebcFft", "No working Twd memory", "zebffts", -4)) << "tier " << tier();
        // Only the limit order's table, which the retry could build, is left.
        EXPECT_EQ(fftest::context()->largeTwiddleTables[31], nullptr);
        EXPECT_EQ(fftest::context()->bitRevTables[31], nullptr);
        EXPECT_LE(fftest::cachedTableCount(), 1);
    }
    zebTestSetStatus(0);
}

// The scaling of the largest orders: 2n floats reach 2^31 and 2^32, more
// than one 32-bit count holds. A recording multiply stands in for zebsbMpy1
// (it touches no memory), so no 16 GiB buffer is needed.
struct ScaleCall {
    float val;
    // Taken as an integer difference because the recorded addresses lie far outside the two-float
    // anchor, where pointer subtraction is undefined.
    uintptr_t offsetBytes;  // wraps like the addresses on 32-bit builds
    int32_t n;
};
// Globals, because the scale entry is a plain function with no context argument through which to
// pass the recorder's state.
std::vector<ScaleCall> g_scaleCalls;
const float* g_scaleBase = nullptr;
// Must not dereference dst: apart from the first two floats of the anchor, no memory stands behind
// it.
void ZEB_CALL recordScale(float val, float* dst, int32_t n) {
    g_scaleCalls.push_back(
        ScaleCall{val, reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(g_scaleBase), n});
}

TEST(FftEntryScaling, PiecesCoverTwoNFloatsWithoutOverflow) {
    // A copy, so that replacing its scale function leaves tier 0's own table unchanged.
    fft::FftTier tier = zeb::tier0::kFft;
    tier.scale = recordScale;
    static float anchor[2];
    g_scaleBase = anchor;
    // With 32-bit pointers intptr_t ends at 2^31 - 1, so 2^30 is the largest length it can hold;
    // order 30 then simply runs twice.
    const int maxOrder = sizeof(void*) == 8 ? 31 : 30;
    for (int order : {1, 10, 29, 30, maxOrder}) {
        const intptr_t n = intptr_t{1} << order;
        g_scaleCalls.clear();
        fft::scaleByInverseLength(tier, reinterpret_cast<FloatComplex*>(anchor), n);
        ASSERT_FALSE(g_scaleCalls.empty()) << order;
        int64_t covered = 0;
        for (const ScaleCall& c : g_scaleCalls) {
            // The length is a power of two, so the factor is exact in float: order 10 gives 1/1024
            // = 0.0009765625.
            EXPECT_EQ(c.val, static_cast<float>(1.0 / static_cast<double>(n))) << order;
            EXPECT_GT(c.n, 0) << order;
            // Each piece must start where the previous one ended, four bytes per float. A gap, an
            // overlap or a changed order shows up as a wrong offset.
            EXPECT_EQ(c.offsetBytes, static_cast<uintptr_t>(covered * 4)) << order;
            covered += c.n;
        }
        // Counted in 64 bits, since order 31 covers 2^32 floats.
        EXPECT_EQ(covered, 2 * int64_t{n}) << order;
        // Order 29 has 2^30 floats, which fit one int32_t count. Order 30 has 2^31, one more than
        // the maximum, and needs at least two pieces.
        if (order <= 29) {
            EXPECT_EQ(g_scaleCalls.size(), 1u) << order;
        }
    }
}

TEST_P(FftEntry, WorkBufferFailureKeepsTheTables) {
    zeb::ThreadContext* ctx = fftest::context();
    zebcFft(nullptr, 7, FFT_INIT);
    if (!simdTier()) {
        // Tier 0 has no work buffer.
        EXPECT_EQ(ctx->workBuffers[3], nullptr);
        return;
    }
    // Only the work buffer is dropped. With the tables still cached, the single injected failure
    // below hits the buffer's allocation.
    fft::releaseWorkBuffer(ctx, 3);
    zebtest::ReportRecorder recorder;
    zebTestFailAllocations(0, 1);
    std::vector<FloatComplex> x(128, FloatComplex{2, 0});
    zebcFft(x.data(), 7, FFT_FORWARD);
    zebTestFailAllocations(0, 0);
    // One failure is enough for the report, so the work buffer gets no second attempt, unlike the
    // tables.
    EXPECT_TRUE(recorder.expectOnly("zebcFft", "No working Twd memory", "zebffts", -4)) << "tier " << tier();
    // A completed forward transform of a constant would have left 0 here and 256 in x[0].
    EXPECT_EQ(x[1].re, 2.0f);
    // This failure must not go through the release-all of the table retry.
    EXPECT_NE(ctx->twiddleTables[7], nullptr);
    EXPECT_NE(ctx->bitRevTables[7], nullptr);
    EXPECT_EQ(ctx->workBuffers[3], nullptr);
    EXPECT_EQ(ctx->workBufferCounts[3], 0);
    zebTestSetStatus(0);
}

// Only tier 0 keeps tables of its own for bit-reversed output; the SIMD tiers
// permute and use their natural-order tables under every flag.
TEST_P(FftEntry, BitReversedOutputSelectsTheTablesOfTheTier) {
    zeb::ThreadContext* ctx = fftest::context();
    zebtest::ReportRecorder recorder;
    // Order 8 is below the limit of every tier, so no large table is involved.
    zebcFft(nullptr, 8, FFT_INIT | FFT_OUT_BITREV);
    EXPECT_EQ(ctx->splitTwiddleTables[8] != nullptr, !simdTier()) << "tier " << tier();
    EXPECT_EQ(ctx->twiddleTables[8] != nullptr, simdTier()) << "tier " << tier();
    EXPECT_NE(ctx->bitRevTables[8], nullptr);
    // The flag is repeated because in tier 0 it selects the family to release; without it the
    // split table would remain.
    zebcFft(nullptr, 8, FFT_RELEASE | FFT_OUT_BITREV);
    EXPECT_EQ(fftest::cachedTableCount(), 0) << "tier " << tier();
    EXPECT_TRUE(recorder.expectNone());
}

ZEB_INSTANTIATE_TIERS(FftEntry);

// ---- Tier 0: its own tables for bit-reversed output and the retry ------------

class FftEntryTier0 : public ::testing::Test {
  protected:
    // These tests call zeb::tier0::zebcFft directly, so they do not depend on a selected tier.
    void SetUp() override { fftest::clearCache(); }
    void TearDown() override {
        // Injection is switched off first, so a test that stops early cannot make allocations fail
        // in later tests.
        zebTestFailAllocations(0, 0);
        fftest::clearCache();
        zebTestSetStatus(0);
    }
};

TEST_F(FftEntryTier0, BitReversedOutputUsesTheSplitFamily) {
    zeb::ThreadContext* ctx = fftest::context();
    zebtest::ReportRecorder recorder;
    zeb::tier0::zebcFft(nullptr, 12, FFT_INIT | FFT_OUT_BITREV);
    EXPECT_NE(ctx->splitTwiddleTables[10], nullptr);
    EXPECT_NE(ctx->largeTwiddleTables[12], nullptr);
    EXPECT_NE(ctx->bitRevTables[12], nullptr);
    EXPECT_EQ(ctx->twiddleTables[10], nullptr);
    // The split table at limit 10 plus the large and bit-reversal tables of order 12.
    EXPECT_EQ(fftest::cachedTableCount(), 3);
    // With the input bit-reversed too, the bits conflict later; the tables are the natural ones.
    zeb::tier0::zebcFft(nullptr, 5, FFT_INIT | FFT_OUT_BITREV | FFT_IN_BITREV);
    EXPECT_NE(ctx->twiddleTables[5], nullptr);
    EXPECT_EQ(ctx->splitTwiddleTables[5], nullptr);
    std::vector<FloatComplex> x(16, FloatComplex{1, 0});
    zeb::tier0::zebcFft(x.data(), 4, FFT_INVERSE | FFT_OUT_BITREV);
    EXPECT_NE(ctx->splitTwiddleTables[4], nullptr);
    EXPECT_EQ(ctx->twiddleTables[4], nullptr);
    std::vector<FloatComplex> y(4096, FloatComplex{1, 0});
    // Adds only the natural table at order 10; the large and bit-reversal tables of order 12 serve
    // both families.
    zeb::tier0::zebcFft(y.data(), 12, FFT_FORWARD);  // the natural family beside the split one
    EXPECT_NE(ctx->twiddleTables[10], nullptr);
    EXPECT_TRUE(recorder.expectNone());

    // Each release takes one family of the order; a thread that used both releases twice.
    zeb::tier0::zebcFft(nullptr, 12, FFT_RELEASE | FFT_OUT_BITREV);
    EXPECT_EQ(ctx->splitTwiddleTables[10], nullptr);
    // The shared tables go with the first release, although the natural table at order 10 is still
    // cached.
    EXPECT_EQ(ctx->largeTwiddleTables[12], nullptr);
    EXPECT_EQ(ctx->bitRevTables[12], nullptr);
    EXPECT_NE(ctx->twiddleTables[10], nullptr);
    // The large and bit-reversal tables are already gone, so this release must cope with empty
    // slots.
    zeb::tier0::zebcFft(nullptr, 12, FFT_RELEASE);
    EXPECT_EQ(ctx->twiddleTables[10], nullptr);
    // With both bit-reversal flags set, release picks the natural family just as init does, so the
    // split table of order 4 survives.
    zeb::tier0::zebcFft(nullptr, 4, FFT_RELEASE | FFT_OUT_BITREV | FFT_IN_BITREV);  // the natural family
    EXPECT_NE(ctx->splitTwiddleTables[4], nullptr);
    zeb::tier0::zebcFft(nullptr, 4, FFT_RELEASE | FFT_OUT_BITREV);
    EXPECT_EQ(ctx->splitTwiddleTables[4], nullptr);
    zeb::tier0::zebcFft(nullptr, 5, FFT_RELEASE);
    EXPECT_EQ(fftest::cachedTableCount(), 0);
    EXPECT_TRUE(recorder.expectNone());
}

// The allocations of an order-6 call: TwiddleTable, its sine table, BitRevTable.
struct RetryCase {
    // Allocations that succeed before the injected failures begin.
    int skip;
    // Consecutive allocations that fail after those; later ones succeed again.
    int failures;
    bool reported;
    bool twiddleAfter;
    bool bitRevAfter;
};

// The failure counts rest on the allocation order and on the bit-reversal table being attempted
// even when the twiddle table failed. In {1, 4} the twiddle table succeeds, then its sine table,
// the bit-reversal table and both tables of the retry fail, which uses up all four.
TEST_F(FftEntryTier0, ReleaseAllAndOneRetry) {
    const RetryCase cases[] = {
        {0, 1, false, true, true},   // the twiddle table fails once, the retry builds both
        {1, 1, false, true, true},   // its sine table fails once
        {2, 1, false, true, true},   // the bit-reversal table fails once
        {0, 3, true, false, true},   // both fail, then the retry's twiddle table: only the second kept
        {0, 4, true, false, false},  // every attempt fails
        {1, 4, true, false, false},  // the first twiddle table is built but its sine table fails
    };
    zeb::ThreadContext* ctx = fftest::context();
    for (const RetryCase& c : cases) {
        fftest::clearCache();
        zeb::tier0::zebcFft(nullptr, 9, FFT_INIT);  // something that release-all must clear
        // The twiddle and bit-reversal tables of order 9.
        ASSERT_EQ(fftest::cachedTableCount(), 2);
        std::vector<FloatComplex> x = fftest::randomSamples(64, 5);
        const std::vector<FloatComplex> before = x;
        zebtest::ReportRecorder recorder;
        zebTestFailAllocations(c.skip, c.failures);
        zeb::tier0::zebcFft(x.data(), 6, FFT_FORWARD);
        zebTestFailAllocations(0, 0);
        const std::string what = "skip " + std::to_string(c.skip) + " failures " + std::to_string(c.failures);
        if (c.reported) {
            EXPECT_TRUE(recorder.expectOnly("zebcFft", "No working Twd memory", "zebffts", -4)) << what;
            EXPECT_EQ(memcmp(x.data(), before.data(), 64 * sizeof(FloatComplex)), 0) << what;
        } else {
            EXPECT_TRUE(recorder.expectNone()) << what;
            // Recovered calls must also give correct output, which shows that the rebuilt tables
            // are usable. 64 points take the direct sum of the reference.
            const std::vector<fftest::Cd> ref = fftest::reference(before, true);
            for (int i = 0; i < 64; ++i)
                ASSERT_LE(std::abs(fftest::Cd(x[i].re, x[i].im) - ref[i]), fftest::errorBound(before, 6))
                    << what << " index " << i;
        }
        EXPECT_EQ(ctx->twiddleTables[6] != nullptr, c.twiddleAfter) << what;
        EXPECT_EQ(ctx->bitRevTables[6] != nullptr, c.bitRevAfter) << what;
        // Counts all slots, so it also fails if an order 9 table outlives the release-all.
        EXPECT_EQ(fftest::cachedTableCount(), int{c.twiddleAfter} + int{c.bitRevAfter}) << what;
        zebTestSetStatus(0);
    }
}

// The bit-reversed-output path's factors at j = N/8 are +-c8, not the float
// nearest sqrt(1/2) of the tables.
TEST_F(FftEntryTier0, BitReversedOutputOfAnImpulseCarriesC8) {
    // An impulse at index 1 makes X[k] = e^(-2*pi*i*k/8), so each output shows a single factor
    // without any rounding from sums.
    std::vector<FloatComplex> x(8, FloatComplex{0, 0});
    x[1] = FloatComplex{1, 0};
    zebtest::ReportRecorder recorder;
    zeb::tier0::zebcFft(x.data(), 3, FFT_FORWARD | FFT_OUT_BITREV);
    EXPECT_TRUE(recorder.expectNone());
    // Four units in the last place above 0x3f3504f3, the float nearest sqrt(1/2). A tolerance
    // would hide the difference, so the bits are compared.
    const uint32_t c8 = 0x3f3504f7u;
    // Position p holds X[rev(p)] = e^(-2*pi*i*rev(p)/8).
    const struct {
        int position;
        // A set top bit negates the value. Position 6 is 110 in binary and reverses to 011, so it
        // holds X[3] = -c8 - i*c8, with both sign bits set.
        uint32_t re, im;
    } odd[] = {{4, c8, c8 | 0x80000000u},
               {6, c8 | 0x80000000u, c8 | 0x80000000u},
               {5, c8 | 0x80000000u, c8},
               {7, c8, c8}};
    for (const auto& e : odd) {
        EXPECT_EQ(bits(x[e.position].re), e.re) << "position " << e.position << " " << x[e.position].re;
        EXPECT_EQ(bits(x[e.position].im), e.im) << "position " << e.position << " " << x[e.position].im;
    }
    const FloatComplex even[] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}};  // X0, X4, X2, X6
    // Compared with == rather than by bits, so a zero of either sign is accepted.
    for (int p = 0; p < 4; ++p)
        EXPECT_TRUE(x[p].re == even[p].re && x[p].im == even[p].im)
            << "position " << p << " (" << x[p].re << ", " << x[p].im << ")";
}

}  // namespace
