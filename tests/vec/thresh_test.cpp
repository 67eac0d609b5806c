// zebsbThresh1 and zebwbThresh1 in every tier.
#include <stdio.h>

#include "guard_pages.h"
#include "vec_test_support.h"

namespace {

using namespace vectest;
using zebtest::bits;
using zebtest::fromBits;
using zebtest::Guarded;

// Independent of the kernels: an ordered double-precision comparison.
uint32_t expectedClamp(float x, float thresh, bool floor) {
    // Widening to double is exact, so the outcome is that of the float comparison. Equal values
    // keep x, including its zero sign: -0 against a +0 floor stays -0. A NaN element would be kept
    // by the floor too, unlike in kSpecialCases, so this helper suits only data without NaNs.
    const double dx = x, dt = thresh;
    if (floor) return dx < dt ? bits(thresh) : bits(x);
    return dx > dt ? bits(thresh) : bits(x);
}

// Shorts have neither NaNs nor signed zeros, so one expected value serves every tier.
int16_t expectedClamp(int16_t x, int16_t thresh, bool floor) {
    if (floor) return x < thresh ? thresh : x;
    return x > thresh ? thresh : x;
}

class VecThresh : public zebtest::TierTest {};
ZEB_INSTANTIATE_TIERS(VecThresh);

TEST_P(VecThresh, FloorKeepsZerosAwayFromTheLogarithm) {
    // Covers a zero, a value above the floor, a negative one and one equal to the floor, which
    // must come back with its bits unchanged.
    float v[4] = {0.0f, 5.0f, -3.0f, 1e-10f};
    zebsbThresh1(v, 4, 1e-10f, THRESH_LT);
    const float expected[4] = {1e-10f, 5.0f, 1e-10f, 1e-10f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bits(v[i]), bits(expected[i])) << "tier " << tier() << " i " << i;
}

TEST_P(VecThresh, ShortExamples) {
    // The ceiling leaves -32768 and the equal 100 alone and lowers 101 and 32767 to 100. A
    // comparison that treated the shorts as unsigned would get -32768 wrong.
    int16_t a[4] = {-32768, 100, 101, 32767};
    zebwbThresh1(a, 4, 100, THRESH_GT);
    const int16_t ea[4] = {-32768, 100, 100, 100};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], ea[i]) << "tier " << tier() << " i " << i;

    int16_t b[3] = {-6, -5, 0};
    zebwbThresh1(b, 3, -5, THRESH_LT);
    const int16_t eb[3] = {-5, -5, 0};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b[i], eb[i]) << "tier " << tier() << " i " << i;
}

// Only 0 is the floor; every other relation value is the ceiling.
TEST_P(VecThresh, EveryNonzeroRelationIsTheCeiling) {
    // 0x10000 has a zero low half and INT32_MIN has only its top bit set, so testing just part of
    // the value would mistake them for the floor.
    for (int32_t relOp : {1, 7, -1, 2, 0x10000, INT32_MIN, INT32_MAX}) {
        float v[5] = {-4.0f, 0.5f, 1.0f, 2.0f, 9.0f};
        zebsbThresh1(v, 5, 1.0f, relOp);
        // A floor of 1 would give 1, 1, 1, 2, 9 instead, so taking the wrong branch cannot pass
        // unnoticed.
        const float ev[5] = {-4.0f, 0.5f, 1.0f, 1.0f, 1.0f};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(bits(v[i]), bits(ev[i])) << "tier " << tier() << " relOp " << relOp << " i " << i;

        int16_t s[5] = {-4, 0, 1, 2, 9};
        zebwbThresh1(s, 5, 1, relOp);
        const int16_t es[5] = {-4, 0, 1, 1, 1};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(s[i], es[i]) << "tier " << tier() << " relOp " << relOp << " i " << i;
    }
}

// The upper 16 bits of the cell must not matter. 0x1234FFFF has the low half 0xFFFF, which is -1.
// 0x00018000 is 98304 as a whole, yet its low half is -32768; narrowing with saturation would give
// 32767.
TEST_P(VecThresh, ShortThresholdIsTheLowHalfOfItsCell) {
    struct Case {
        int32_t cell;
        int16_t thresh;
    };
    const Case cases[] = {{0x1234FFFF, -1}, {static_cast<int32_t>(0xFFFF0005u), 5},
                          {0x00018000, -32768}, {0x7FFF7FFF, 32767}, {0x00010000, 0}};
    // 23 shorts make two full 16-byte vectors and seven left over.
    const std::vector<int16_t> input = randomShorts(23, 5);
    for (const Case& c : cases) {
        for (int32_t relOp : {THRESH_LT, THRESH_GT}) {
            // The threshold works in place, so each run needs a new copy and input stays available
            // for the expected values.
            std::vector<int16_t> v = input;
            wbThresh1Cell(v.data(), static_cast<int32_t>(v.size()), c.cell, relOp);
            for (size_t i = 0; i < v.size(); ++i)
                ASSERT_EQ(v[i], expectedClamp(input[i], c.thresh, relOp == THRESH_LT))
                    << "tier " << tier() << " cell 0x" << std::hex << c.cell << std::dec
                    << " relOp " << relOp << " i " << i << " input " << input[i];
        }
    }
}

// NaN and signed-zero outcomes: tier 0 compares, the SSE tiers take the
// maximum or minimum with the threshold as the second operand.
struct SpecialCase {
    const char* what;
    // Element and threshold are kept as bit patterns, so NaN payloads and zero signs can be
    // compared exactly.
    uint32_t x;
    uint32_t thresh;
    int32_t relOp;
    // Expected bits in tier 0; the sse field below holds those for every other tier.
    uint32_t tier0;
    uint32_t sse;
};
// Tier 0's ceiling replaces x only if x > thresh holds, so a NaN on either side keeps x. Its floor
// keeps x only if x >= thresh holds, so a NaN on either side yields the threshold. The SSE result
// is the second operand, the threshold, whenever either is NaN or both are zeros: 1.0 under a NaN
// ceiling stays 1.0 in tier 0 but becomes the NaN elsewhere.
const SpecialCase kSpecialCases[] = {
    {"NaN element, ceiling", kPayloadNaN, 0x40000000u, THRESH_GT, kPayloadNaN, 0x40000000u},
    {"signalling NaN element, ceiling", kSignallingNaN, 0x40000000u, THRESH_GT, kSignallingNaN,
     0x40000000u},
    {"NaN element, floor", kPayloadNaN, 0x40000000u, THRESH_LT, 0x40000000u, 0x40000000u},
    {"signalling NaN element, floor", kSignallingNaN, 0xC0000000u, THRESH_LT, 0xC0000000u,
     0xC0000000u},
    {"signalling NaN threshold, floor", 0x3F800000u, kSignallingNaN, THRESH_LT, kSignallingNaN,
     kSignallingNaN},
    {"signalling NaN threshold, ceiling", 0x3F800000u, kSignallingNaN, THRESH_GT, 0x3F800000u,
     kSignallingNaN},
    {"NaN threshold over NaN element, ceiling", kPayloadNaN, kQuietNaN, THRESH_GT, kPayloadNaN,
     kQuietNaN},
    {"NaN threshold over NaN element, floor", kPayloadNaN, kQuietNaN, THRESH_LT, kQuietNaN,
     kQuietNaN},
    {"+0 against a -0 floor", kPlusZero, kMinusZero, THRESH_LT, kPlusZero, kMinusZero},
    {"-0 against a +0 floor", kMinusZero, kPlusZero, THRESH_LT, kMinusZero, kPlusZero},
    {"+0 against a -0 ceiling", kPlusZero, kMinusZero, THRESH_GT, kPlusZero, kMinusZero},
    {"-0 against a +0 ceiling", kMinusZero, kPlusZero, THRESH_GT, kMinusZero, kPlusZero},
    {"-inf below a -0 floor", kMinusInf, kMinusZero, THRESH_LT, kMinusZero, kMinusZero},
    {"+inf above a ceiling", kPlusInf, 0xBF800000u, THRESH_GT, 0xBF800000u, 0xBF800000u},
    {"+inf ceiling keeps +inf", kPlusInf, kPlusInf, THRESH_GT, kPlusInf, kPlusInf},
    {"subnormal above a +0 floor", 0x00000001u, kPlusZero, THRESH_LT, 0x00000001u, 0x00000001u},
    {"negative subnormal below a +0 floor", 0x80000001u, kPlusZero, THRESH_LT, kPlusZero,
     kPlusZero},
};

TEST_P(VecThresh, NaNAndSignedZeroRulesOfTheTier) {
    for (const SpecialCase& c : kSpecialCases) {
        const uint32_t expected = tier() == 0 ? c.tier0 : c.sse;
        // Every lane of every path sees the value.
        for (size_t offset : {0, 4, 8, 12, 16, 20, 24, 28, 1, 2, 3}) {
            const size_t len = 37;
            Guarded<uint32_t> buf(len, offset);
            // With the same value in all 37 elements, one expected result holds at each index,
            // whichever path handles it.
            for (size_t i = 0; i < len; ++i) buf[i] = c.x;
            // The threshold is passed as bits because a trip through an x87 register as a float
            // would turn a signalling NaN into a quiet one.
            thresh1Bits(reinterpret_cast<float*>(buf.data()), len, c.thresh, c.relOp);
            for (size_t i = 0; i < len; ++i)
                ASSERT_EQ(buf[i], expected)
                    << "tier " << tier() << ": " << c.what << ", offset " << offset << ", i " << i
                    << std::hex << ", x 0x" << c.x << ", thresh 0x" << c.thresh;
            ASSERT_TRUE(buf.intact()) << "tier " << tier() << ": " << c.what;
        }
    }
}

// Heads, blocks and tails: every length up to a few blocks at every byte
// offset modulo 32 (float vectors off their 4-byte alignment included).
TEST_P(VecThresh, FloatsAtEveryAlignmentAndLength) {
    std::vector<int> lengths;
    for (int n = 1; n <= 70; ++n) lengths.push_back(n);
    // 257 is 256 + 1, a long run of blocks with a single element left over.
    lengths.push_back(257);
    for (int len : lengths) {
        const std::vector<float> input = randomFloats(len, 100 + len);
        // Index len / 2 is valid from length 1 on, where the only element is itself the threshold.
        const float thresh = input[len / 2];  // one element equals the threshold
        for (size_t offset = 0; offset < 32; ++offset) {
            for (int32_t relOp : {THRESH_LT, THRESH_GT}) {
                // A new buffer for each relation, since the previous call has already clamped its
                // data in place.
                Guarded<float> buf(len, offset);
                buf.assign(input);
                zebsbThresh1(buf.data(), len, thresh, relOp);
                for (int i = 0; i < len; ++i) {
                    const uint32_t want = expectedClamp(input[i], thresh, relOp == THRESH_LT);
                    ASSERT_EQ(bits(buf[i]), want)
                        << "tier " << tier() << " len " << len << " offset " << offset
                        << " relOp " << relOp << " i " << i << " input " << input[i] << " thresh "
                        << thresh << " got " << buf[i] << " want " << fromBits(want);
                }
                ASSERT_TRUE(buf.intact())
                    << "tier " << tier() << " len " << len << " offset " << offset;
            }
        }
    }
}

TEST_P(VecThresh, ShortsAtEveryAlignmentAndLength) {
    std::vector<int> lengths;
    for (int n = 1; n <= 70; ++n) lengths.push_back(n);
    lengths.push_back(259);
    for (int len : lengths) {
        const std::vector<int16_t> input = randomShorts(len, 200 + len);
        // For lengths 1 and 2 this is element 0, so here too at least one element equals the
        // threshold.
        const int16_t thresh = input[len / 3];
        // Odd offsets place the shorts off their 2-byte alignment as well.
        for (size_t offset = 0; offset < 32; ++offset) {
            for (int32_t relOp : {THRESH_LT, THRESH_GT}) {
                Guarded<int16_t> buf(len, offset);
                buf.assign(input);
                zebwbThresh1(buf.data(), len, thresh, relOp);
                for (int i = 0; i < len; ++i)
                    ASSERT_EQ(buf[i], expectedClamp(input[i], thresh, relOp == THRESH_LT))
                        << "tier " << tier() << " len " << len << " offset " << offset
                        << " relOp " << relOp << " i " << i << " input " << input[i]
                        << " thresh " << thresh;
                ASSERT_TRUE(buf.intact())
                    << "tier " << tier() << " len " << len << " offset " << offset;
            }
        }
    }
}

// A vector flush against an inaccessible page: any access past either end
// faults.
TEST_P(VecThresh, NoAccessOutsideTheVector) {
    zebtest::GuardPages pages(4096);
    for (int len = 1; len <= 80; ++len) {
        // The two placements also vary the alignment: three floats flush with the end start 12
        // bytes before a page boundary, which is 4 modulo 16.
        for (bool atEnd : {false, true}) {
            const std::vector<float> input = randomFloats(len, 300 + len);
            // The fill has to come before the copy. It also wipes what the previous placement left
            // behind, which the check below would otherwise take for a stray write.
            pages.fill(0x5A);
            auto* f = static_cast<float*>(atEnd ? pages.flushEnd(len * 4) : pages.flushStart(len * 4));
            memcpy(f, input.data(), len * 4);
            zebsbThresh1(f, len, 0.0f, THRESH_LT);
            for (int i = 0; i < len; ++i)
                ASSERT_EQ(bits(f[i]), expectedClamp(input[i], 0.0f, true))
                    << "tier " << tier() << " len " << len << " i " << i;
            // The inaccessible page guards only the side the vector touches; on the open side a
            // stray write shows as a changed fill byte.
            ASSERT_TRUE(pages.untouchedExcept(f, len * 4, 0x5A)) << "tier " << tier() << " len " << len;

            const std::vector<int16_t> shorts = randomShorts(len, 400 + len);
            pages.fill(0x5A);
            auto* s = static_cast<int16_t*>(atEnd ? pages.flushEnd(len * 2) : pages.flushStart(len * 2));
            memcpy(s, shorts.data(), len * 2);
            // The floats above are tested with a floor and the shorts with a ceiling, so both
            // directions run against the page edges.
            zebwbThresh1(s, len, 0, THRESH_GT);
            for (int i = 0; i < len; ++i)
                ASSERT_EQ(s[i], expectedClamp(shorts[i], int16_t{0}, false))
                    << "tier " << tier() << " len " << len << " i " << i;
            ASSERT_TRUE(pages.untouchedExcept(s, len * 2, 0x5A)) << "tier " << tier() << " len " << len;
        }
    }
}

}  // namespace
