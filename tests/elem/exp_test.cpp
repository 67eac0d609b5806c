// zebsbExp1 in every tier: accuracy against a double-precision exp, the
// results at the edges of the range (where the SSE tiers saturate early),
// NaN signs, special values among ordinary ones at every position, memory
// bounds and the argument checks.
#include <math.h>

#include <algorithm>
#include <vector>

#include "elem_test_util.h"
#include "in_place_harness.h"
#include "zeb_test.h"

namespace {

using namespace elemtest;
using zebtest::bits;

// Error bounds in float ULPs. The x87 method (every element of tier 0, and
// the elements the SSE tiers leave over, always so for n < 4) loses nothing
// before the final rounding even at 53-bit precision: within one ULP
// (measured 0.50). The SSE groups round the reduction, the Pade [3/3] terms
// and the quotient to single precision, and the quotient's reciprocal
// estimate keeps up to 2.25 * 2^-24 of error after its Newton step (with the
// architectural 1.5 * 2^-12 of the estimate). A scalar model of the method
// with the worst estimate error gives 5.6 ULP; measured over 79 million
// inputs on an AMD EPYC: 4.7 ULP.
double bound(int tier, int n) { return tier != 0 && n >= 4 ? 6.0 : 1.0; }

enum class Expect { Exp, One, PlusZero, PlusInf };

::testing::AssertionResult checkResult(int tier, int n, int index, uint32_t input,
                                       uint32_t result, Expect expect) {
    bool ok = false;
    double error = 0.0;
    const double reference = exp(static_cast<double>(valueOf(input)));
    switch (expect) {
        case Expect::Exp:
            error = ulpError(valueOf(result), reference);
            ok = error <= bound(tier, n);
            break;
        case Expect::One: ok = result == kOne; break;
        case Expect::PlusZero: ok = result == kPlusZero; break;
        case Expect::PlusInf: ok = result == kPlusInf; break;
    }
    if (ok) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << describe(tier, n, index, input, result);
    if (expect == Expect::Exp)
        failure << ", reference " << reference << ", error " << error << " ulp";
    else
        failure << ", expected outcome " << static_cast<int>(expect);
    return failure;
}

std::vector<uint32_t> runExp(const std::vector<uint32_t>& inputs) { return runInPlace(zebsbExp1, inputs); }

// Ordinary values of both signs to surround the value under test.
uint32_t filler(int index) {
    return bits((index % 2 ? -1.0f : 1.0f) * (0.3f + 2.125f * static_cast<float>(index)));
}

constexpr double kLn2 = 0.69314718055994530942;

class ExpTest : public zebtest::TierTest {
  protected:
    // 0 gives 1 and 100 overflows everywhere; -100 is subnormal in tier 0
    // and +0 in the SSE tiers, which saturate early.
    Expect expectedAmongSpecials(uint32_t input) const {
        if (input == bits(0.0f)) return Expect::One;
        if (input == bits(100.0f)) return Expect::PlusInf;
        if (input == bits(-100.0f) && tier() != 0) return Expect::PlusZero;
        return Expect::Exp;
    }
};

TEST_P(ExpTest, OrdinaryValuesWithinTheBound) {
    std::vector<uint32_t> inputs;
    Lcg lcg(4242);
    for (int i = 0; i < 40000; ++i) inputs.push_back(bits(static_cast<float>(lcg.uniform(-87.3, 87.0))));
    for (int i = 0; i < 8000; ++i) inputs.push_back(bits(static_cast<float>(lcg.uniform(-1.0, 1.0))));
    for (int i = 0; i < 4000; ++i)  // |x| from 1e-8 to 1e-2
        inputs.push_back(bits(static_cast<float>((i % 2 ? -1 : 1) * pow(10.0, lcg.uniform(-7.99, -2.0)))));
    for (int k = -125; k <= 125; ++k) {  // the reduction's turning points
        inputs.push_back(bits(static_cast<float>((k + 0.5) * kLn2)));
        inputs.push_back(bits(static_cast<float>(k * kLn2)));
    }
    inputs.push_back(0x42AE3332u);  // just below the SSE overflow threshold
    inputs.push_back(0xC2AEAC49u);  // just above the SSE underflow threshold

    double worst = 0.0;
    int failures = 0;
    for (size_t chunk : {1027, 3, 2, 1}) {
        inChunks(zebsbExp1, inputs, chunk, [&](int n, int i, uint32_t input, uint32_t result) {
            if (n >= 4) worst = std::max(worst, ulpError(valueOf(result), exp(static_cast<double>(valueOf(input)))));
            if (failures < 10) {
                auto r = checkResult(tier(), n, i, input, result, Expect::Exp);
                if (!r) ++failures;
                EXPECT_TRUE(r);
            }
        });
        if (chunk == 1027 && inputs.size() > 12000) inputs.resize(12000);  // short calls: fewer
    }
    RecordProperty("worstUlp", std::to_string(worst));
}

TEST_P(ExpTest, BeyondTheSseThresholdsOnlyTheGenericTierComputes) {
    // From 87.1 up to float overflow tier 0 still gives finite e^x, and below
    // -87.3365 its results go subnormal and then to zero; the SSE tiers
    // saturate to +inf and +0 there, in the groups and on the x87 path alike.
    for (int n : {1, 3, 333}) {
        std::vector<uint32_t> inputs;
        for (float x = 87.1f; x < 88.72f; x += 0.01f) inputs.push_back(bits(x));
        for (float x = -87.34f; x > -103.9f; x -= 0.01f) inputs.push_back(bits(x));
        inChunks(zebsbExp1, inputs, n, [&](int length, int i, uint32_t input, uint32_t result) {
            const Expect e = tier() == 0           ? Expect::Exp
                             : input & 0x80000000u ? Expect::PlusZero
                                                   : Expect::PlusInf;
            EXPECT_TRUE(checkResult(tier(), length, i, input, result, e));
        });
    }
}

struct EdgeCase {
    const char* name;
    uint32_t input;
    Expect generic;
    Expect sse;
};

const EdgeCase kEdgeCases[] = {
    {"+0", 0x00000000u, Expect::One, Expect::One},
    {"-0", 0x80000000u, Expect::One, Expect::One},
    {"smallest subnormal", 0x00000001u, Expect::One, Expect::One},
    {"1e-8", 0x322BCC77u, Expect::One, Expect::One},
    {"-1e-8", 0xB22BCC77u, Expect::One, Expect::One},
    {"1", 0x3F800000u, Expect::Exp, Expect::Exp},
    {"87.0999985 (just below the SSE overflow)", 0x42AE3332u, Expect::Exp, Expect::Exp},
    {"87.0999985 (the SSE overflow threshold)", 0x42AE3333u, Expect::Exp, Expect::PlusInf},
    {"87.5", 0x42AF0000u, Expect::Exp, Expect::PlusInf},
    {"88.8", 0x42B1999Au, Expect::PlusInf, Expect::PlusInf},
    {"100", 0x42C80000u, Expect::PlusInf, Expect::PlusInf},
    {"1e30", 0x7149F2CAu, Expect::PlusInf, Expect::PlusInf},
    {"largest", 0x7F7FFFFFu, Expect::PlusInf, Expect::PlusInf},
    {"+inf", 0x7F800000u, Expect::PlusInf, Expect::PlusInf},
    {"-87.336502 (just above the SSE underflow)", 0xC2AEAC49u, Expect::Exp, Expect::Exp},
    {"-87.336502 (the SSE underflow threshold)", 0xC2AEAC4Au, Expect::Exp, Expect::PlusZero},
    {"-88", 0xC2B00000u, Expect::Exp, Expect::PlusZero},
    {"-100", 0xC2C80000u, Expect::Exp, Expect::PlusZero},
    {"-104", 0xC2D00000u, Expect::PlusZero, Expect::PlusZero},
    {"-1e30", 0xF149F2CAu, Expect::PlusZero, Expect::PlusZero},
    {"-largest", 0xFF7FFFFFu, Expect::PlusZero, Expect::PlusZero},
    {"-inf", 0xFF800000u, Expect::PlusZero, Expect::PlusZero},
    {"quiet NaN", 0x7FC00000u, Expect::PlusZero, Expect::PlusInf},
    {"signalling NaN", 0x7F800001u, Expect::PlusZero, Expect::PlusInf},
    {"negative quiet NaN", 0xFFC00000u, Expect::PlusZero, Expect::PlusZero},
    {"negative signalling NaN", 0xFF800001u, Expect::PlusZero, Expect::PlusZero},
};

TEST_P(ExpTest, EdgeValueAtEveryPositionAmongOrdinaryValues) {
    // Short vectors take the SSE tiers' x87 path, longer ones the groups:
    // both screen the same way.
    for (const EdgeCase& c : kEdgeCases)
        atEveryPosition(zebsbExp1, c.input, filler, [&](int n, int at, int i, uint32_t input, uint32_t result) {
            const Expect e = i != at ? Expect::Exp : tier() == 0 ? c.generic : c.sse;
            EXPECT_TRUE(checkResult(tier(), n, i, input, result, e)) << c.name << " at " << at;
        });
}

TEST_P(ExpTest, AllZerosGiveExactlyOne) {
    for (int n : {1, 2, 3, 4, 5, 8, 9, 37, 1000}) {
        for (uint32_t zero : {0x00000000u, 0x80000000u}) {
            const std::vector<uint32_t> out = runExp(std::vector<uint32_t>(n, zero));
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(out[i], kOne) << describe(tier(), n, i, zero, out[i]);
        }
    }
}

TEST_P(ExpTest, SpecialAndOrdinaryValuesInEveryOrder) {
    // 0, 100 and -100 finish on the spot in the SSE tiers; the ordinary values
    // around them must still be gathered into groups correctly, whatever
    // their positions.
    std::vector<uint32_t> six = {bits(0.0f), bits(100.0f), bits(-100.0f),
                                 bits(1.5f), bits(-2.25f), bits(3.0f)};
    std::sort(six.begin(), six.end());
    int order = 0;
    do {
        for (int n : {6, 7, 10, 13}) {
            const int offset = (order % (n - 5));
            std::vector<uint32_t> in(n);
            for (int i = 0; i < n; ++i) in[i] = i >= offset && i < offset + 6 ? six[i - offset] : filler(i);
            const std::vector<uint32_t> out = runExp(in);
            for (int i = 0; i < n; ++i)
                EXPECT_TRUE(checkResult(tier(), n, i, in[i], out[i], expectedAmongSpecials(in[i])))
                    << "offset " << offset;
        }
        ++order;
    } while (std::next_permutation(six.begin(), six.end()));
}

TEST_P(ExpTest, SparseSpecialValuesInLongVectors) {
    // Runs of whole groups broken now and then by a special value: the scan
    // leaves the group loop with a group still unfinished, gathers across
    // the special value and comes back; every element keeps its own result.
    const uint32_t specials[] = {bits(0.0f), bits(100.0f), bits(-100.0f)};
    sparseSpecials(
        zebsbExp1, 2718, specials, [](Lcg& lcg) { return bits(static_cast<float>(lcg.uniform(-80.0, 80.0))); },
        [&](int n, int i, uint32_t input, uint32_t result) {
            return checkResult(tier(), n, i, input, result, expectedAmongSpecials(input));
        });
}

TEST_P(ExpTest, VectorFlushAgainstInaccessiblePagesIsProcessedInPlace) {
    const int longest = 40;
    std::vector<uint32_t> pattern;
    for (int i = 0; i < longest; ++i) pattern.push_back(filler(i));
    pattern[1] = bits(0.0f);
    pattern[longest - 1] = bits(100.0f);
    pattern[longest - 6] = bits(-100.0f);
    flushAgainstGuardPages(zebsbExp1, tier(), pattern);
}

TEST_P(ExpTest, WritesNothingOutsideTheVectorAtAnyAlignment) {
    atEveryAlignment(
        zebsbExp1, tier(), [](int i) { return i % 3 == 1 ? 0u : bits(1.0f); },
        [](int n, int i, const float* result) {
            if (i % 3 == 1)
                EXPECT_EQ(bitsAt(result), kOne) << "index " << i << " n " << n;
            else
                EXPECT_NEAR(*result, 2.7182817f, 1e-6) << "index " << i << " n " << n;
        });
}

TEST_P(ExpTest, ArgumentChecksReportAndLeaveTheVectorUntouched) {
    zebtest::ReportRecorder recorder;
    float v[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    checkArguments(zebsbExp1, {"zebsbExp1", "vec==0", "zeblnexp"}, recorder, v, -3);
    float zero = 0.0f;
    zebsbExp1(&zero, 1);
    EXPECT_TRUE(recorder.expectNone());
    EXPECT_EQ(zero, 1.0f);
}

ZEB_INSTANTIATE_TIERS(ExpTest);

}  // namespace
