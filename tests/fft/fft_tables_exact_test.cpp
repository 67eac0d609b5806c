// The FFT tables bit for bit against their definitions (table_reference.h),
// built by each tier's zebcFft under callers' x87 control words of every
// precision and rounding; and the thread's work buffer kept across calls.
#include <stdint.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "fft_entry_support.h"
#include "memory.h"
#include "sample_sizes.h"
#include "table_reference.h"

namespace fft = zeb::fft;
namespace x87 = zebtest::x87;

namespace {

// The first difference between `count` floats at `table` and the reference.
::testing::AssertionResult sameBits(const void* table, const std::vector<uint32_t>& expected, const char* what,
                                    int order) {
    if (table == nullptr) return ::testing::AssertionFailure() << what << " of order " << order << " not built";
    std::vector<uint32_t> got(expected.size());
    if (!got.empty()) memcpy(got.data(), table, expected.size() * sizeof(uint32_t));
    for (size_t i = 0; i < expected.size(); ++i)
        if (got[i] != expected[i]) {
            std::ostringstream s;
            s << what << " of order " << order << ", float " << i << ": got 0x" << std::hex << got[i]
              << ", expected 0x" << expected[i];
            return ::testing::AssertionFailure() << s.str();
        }
    return ::testing::AssertionSuccess();
}

// Callers' control words: each precision with nearest rounding, and the
// other rounding modes. (Valgrind keeps the default word whatever is set;
// there the tests compare the word read back before and after the call.)
struct CallerWord {
    const char* name;
    uint16_t word;
};
const CallerWord kCallerWords[] = {
    {"precision 24", x87::maskedWord(24)},
    {"precision 53", x87::maskedWord(53)},
    {"precision 64", x87::maskedWord(64)},
    {"precision 64, rounding up", x87::withRounding(x87::maskedWord(64), 2)},
    {"precision 24, rounding toward zero", x87::withRounding(x87::maskedWord(24), 3)},
    {"precision 53, rounding down", x87::withRounding(x87::maskedWord(53), 1)},
};

int highestOrder() { return zebtest::slowEnvironment() ? 16 : 18; }

TEST(FftTablesExact, SineTablesWhateverTheCallersControlWord) {
    for (const CallerWord& caller : kCallerWords)
        for (int m = 0; m <= highestOrder(); ++m) {
            const std::vector<uint32_t> expected = tableref::sineTable(m);
            float* sine = nullptr;
            uint16_t before, after;
            {
                const x87::ControlWordScope scope(caller.word);
                before = x87::controlWord();
                sine = fft::buildSineTable(m);
                after = x87::controlWord();
            }
            EXPECT_EQ(after, before) << caller.name << ", order " << m;
            EXPECT_TRUE(sameBits(sine, expected, "sine table", m)) << caller.name;
            zeb::zebFreeBlock(sine);
        }
}

class FftTablesExact : public fftest::CacheTest {};

// Every table each tier's zebcFft caches, built by a first call under each
// caller's control word: the same bits as the definition, and the caller's
// word as it was.
TEST_P(FftTablesExact, TablesBuiltByTheTransformWhateverTheCallersControlWord) {
    const int tailMinOrder = tier() == 5 ? 16 : 15;
    const int64_t tailEntries = tier() == 5 ? 8192 : 4096;
    const int tailBase = tier() == 5 ? 15 : 14;
    for (const CallerWord& caller : kCallerWords) {
        SCOPED_TRACE(caller.name);
        for (int m = 0; m <= highestOrder(); ++m) {
            fftest::clearCache();
            zebtest::ReportRecorder recorder;
            uint16_t before, after;
            {
                const x87::ControlWordScope scope(caller.word);
                before = x87::controlWord();
                zebcFft(nullptr, m, FFT_INIT);
                if (tier() == 0) zebcFft(nullptr, m, FFT_INIT | FFT_OUT_BITREV);
                after = x87::controlWord();
            }
            ASSERT_TRUE(recorder.expectNone()) << "order " << m;
            EXPECT_EQ(after, before) << "order " << m;
            zeb::ThreadContext* ctx = fftest::context();
            const int direct = m <= limit() ? m : limit();
            const std::vector<uint32_t> twiddle =
                tier() == 0 ? tableref::genericTwiddleTable(direct) : tableref::simdTwiddleTable(direct);
            ASSERT_TRUE(sameBits(ctx->twiddleTables[direct], twiddle, "twiddle table", direct));
            if (m > limit()) {
                ASSERT_TRUE(sameBits(ctx->largeTwiddleTables[m],
                                     tableref::largeTwiddleTable(m, tailMinOrder, tailEntries, tailBase),
                                     "large twiddle table", m));
            }
            if (tier() == 0) {
                const int split = m <= 10 ? m : 10;
                ASSERT_TRUE(sameBits(ctx->splitTwiddleTables[split], tableref::splitTwiddleTable(split),
                                     "split twiddle table", split));
            }
        }
    }
}

// After a first call has cached the tables and (in the SIMD tiers) the work
// buffer, later calls need no allocation at all: with every allocation
// failing they still transform, reuse the same work buffer, and report
// nothing. A work buffer of exactly the size needed counts as large enough.
TEST_P(FftTablesExact, WarmTransformsAllocateNothing) {
    zeb::ThreadContext* ctx = fftest::context();
    for (int m : {3, 7, 12}) {
        const std::vector<FloatComplex> input = fftest::randomSamples(size_t{1} << m, 3u + m);
        std::vector<FloatComplex> warm = input;
        zebcFft(warm.data(), m, FFT_FORWARD);
        void* const buffer = ctx->workBuffers[fft::kFftWorkBufferSlot];
        EXPECT_EQ(buffer != nullptr, tier() != 0) << "tier " << tier();
        zebtest::ReportRecorder recorder;
        zebTestFailAllocations(0, 1 << 30);
        std::vector<FloatComplex> again = input;
        zebcFft(again.data(), m, FFT_FORWARD);
        zebTestFailAllocations(0, 0);
        EXPECT_TRUE(recorder.expectNone()) << "tier " << tier() << ", order " << m;
        EXPECT_EQ(memcmp(again.data(), warm.data(), warm.size() * sizeof(FloatComplex)), 0)
            << "tier " << tier() << ", order " << m;
        EXPECT_EQ(ctx->workBuffers[fft::kFftWorkBufferSlot], buffer) << "tier " << tier();
    }
}

ZEB_INSTANTIATE_TIERS(FftTablesExact);

TEST(FftWorkBuffer, ARequestTheBufferHoldsIsServedWithoutAllocating) {
    zeb::ThreadContext* ctx = fftest::context();
    fftest::clearCache();
    FloatComplex* held = fft::getWorkBuffer(ctx, 1000, fft::kFftWorkBufferSlot);
    ASSERT_NE(held, nullptr);
    zebTestFailAllocations(0, 1 << 30);
    for (int32_t count : {1000, 999, 1})
        EXPECT_EQ(fft::getWorkBuffer(ctx, count, fft::kFftWorkBufferSlot), held) << count;
    // One more element than held needs a new block, which cannot be had.
    EXPECT_EQ(fft::getWorkBuffer(ctx, 1001, fft::kFftWorkBufferSlot), nullptr);
    zebTestFailAllocations(0, 0);
    fftest::clearCache();
}

}  // namespace
