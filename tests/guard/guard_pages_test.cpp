// Vectors placed flush against inaccessible pages, at either end: every
// export that reads or writes a vector must stay inside it, and the
// placement must not change its results.
#include <vector>

#include "guard_pages.h"
#include "operations.h"
#include "zeb_test.h"

namespace {

using zebtest::GuardPages;
using zebtest::Operation;
using zebtest::fillInput;

// Each region holds kLongest * 8 bytes, so an operation may use at most 8 bytes per element in
// either vector.
constexpr int kLongest = 1024;
// Fill byte for the space around the vectors and for b before the call, so that a stray write
// shows up as a changed byte.
constexpr unsigned char kUntouched = 0xC3;

class GuardPagesTest : public zebtest::TierTest {};

TEST_P(GuardPagesTest, EveryVectorExportStaysInsideFlushVectors) {
    GuardPages regionA(kLongest * 8), regionB(kLongest * 8);
    for (size_t i = 0; i < zebtest::kOperationCount; ++i) {
        const Operation& op = zebtest::kOperations[i];
        // Lengths run from 1 to 40 one by one, which covers the short heads and tails, then 80,
        // 160, 320 and 640; the next doubling, 1280, ends the loop.
        for (int len = 1; len <= kLongest; len = len < 40 ? len + 1 : len * 2) {
            if (!op.acceptsLength(len)) continue;
            const size_t bytesA = op.bytesA * len, bytesB = op.bytesB * len;

            // Reference: the same call on ordinary heap buffers.
            std::vector<unsigned char> refA(bytesA), refB(bytesB + 1, kUntouched);
            fillInput(refA.data(), op.bytesA, len);
            const float refResult = op.run(refA.data(), op.bytesB ? refB.data() : nullptr, len);

            // Bit 0 places a and bit 1 places b: placement 2 has a at the start of its region and
            // b at the end of its own.
            for (int placement = 0; placement < 4; ++placement) {
                // Refilled for each placement, since the previous run's data would otherwise count
                // as stray writes. It also gives b the same starting bytes as refB.
                regionA.fill(kUntouched);
                regionB.fill(kUntouched);
                void* a = (placement & 1) ? regionA.flushEnd(bytesA) : regionA.flushStart(bytesA);
                void* b = (placement & 2) ? regionB.flushEnd(bytesB) : regionB.flushStart(bytesB);
                fillInput(a, op.bytesA, len);
                const float result = op.run(a, op.bytesB ? b : nullptr, len);
                const std::string where = std::string(op.name) + " len " + std::to_string(len) +
                                          " placement " + std::to_string(placement);
                ASSERT_EQ(memcmp(a, refA.data(), bytesA), 0) << where;
                EXPECT_TRUE(regionA.untouchedExcept(a, bytesA, kUntouched)) << where;
                if (op.bytesB) {
                    ASSERT_EQ(memcmp(b, refB.data(), bytesB), 0) << where;
                    EXPECT_TRUE(regionB.untouchedExcept(b, bytesB, kUntouched)) << where;
                }
                // Compared as bits, so that a NaN equals itself and -0 differs from +0.
                ASSERT_EQ(zebtest::bits(result), zebtest::bits(refResult)) << where;
            }
        }
    }
}

ZEB_INSTANTIATE_TIERS(GuardPagesTest);

}  // namespace
