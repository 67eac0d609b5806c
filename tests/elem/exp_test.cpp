// zebsbExp1 in every tier: accuracy against a double-precision exp, the
// results at the edges of the range (where the SSE tiers saturate early),
// NaN signs, special values among ordinary ones at every position, memory
// bounds and the argument checks.
#include <math.h>

#include <algorithm>
#include <vector>

#include "elem_test_util.h"
#include "guard_pages.h"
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

std::vector<uint32_t> runExp(const std::vector<uint32_t>& inputs) {
    std::vector<float> v(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) setBits(&v[i], inputs[i]);
    zebsbExp1(v.data(), static_cast<int32_t>(v.size()));
    std::vector<uint32_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) out[i] = bitsAt(&v[i]);
    return out;
}

// Ordinary values of both signs to surround the value under test.
uint32_t filler(int index) {
    return bits((index % 2 ? -1.0f : 1.0f) * (0.3f + 2.125f * static_cast<float>(index)));
}

constexpr double kLn2 = 0.69314718055994530942;

class ExpTest : public zebtest::TierTest {};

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
    for (int chunk : {1027, 3, 2, 1}) {
        for (size_t start = 0; start < inputs.size(); start += chunk) {
            const size_t end = std::min(inputs.size(), start + chunk);
            const std::vector<uint32_t> part(inputs.begin() + start, inputs.begin() + end);
            const std::vector<uint32_t> out = runExp(part);
            const int n = static_cast<int>(part.size());
            for (int i = 0; i < n; ++i) {
                if (n >= 4) worst = std::max(worst, ulpError(valueOf(out[i]), exp(static_cast<double>(valueOf(part[i])))));
                if (failures < 10) {
                    auto r = checkResult(tier(), n, i, part[i], out[i], Expect::Exp);
                    if (!r) ++failures;
                    EXPECT_TRUE(r);
                }
            }
        }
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
        for (size_t start = 0; start < inputs.size(); start += n) {
            const std::vector<uint32_t> part(inputs.begin() + start,
                                             inputs.begin() + std::min(inputs.size(), start + n));
            const std::vector<uint32_t> out = runExp(part);
            for (size_t i = 0; i < part.size(); ++i) {
                const Expect e = tier() == 0           ? Expect::Exp
                                 : part[i] & 0x80000000u ? Expect::PlusZero
                                                         : Expect::PlusInf;
                EXPECT_TRUE(checkResult(tier(), static_cast<int>(part.size()), static_cast<int>(i),
                                        part[i], out[i], e));
            }
        }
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
    for (const EdgeCase& c : kEdgeCases) {
        for (int n = 1; n <= 12; ++n) {
            for (int at = 0; at < n; ++at) {
                std::vector<uint32_t> in(n);
                for (int i = 0; i < n; ++i) in[i] = i == at ? c.input : filler(i);
                const std::vector<uint32_t> out = runExp(in);
                for (int i = 0; i < n; ++i) {
                    const Expect e = i != at ? Expect::Exp : tier() == 0 ? c.generic : c.sse;
                    EXPECT_TRUE(checkResult(tier(), n, i, in[i], out[i], e)) << c.name << " at " << at;
                }
            }
        }
    }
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
            for (int i = 0; i < n; ++i) {
                Expect e = Expect::Exp;
                if (in[i] == bits(0.0f)) e = Expect::One;
                if (in[i] == bits(100.0f)) e = Expect::PlusInf;
                if (in[i] == bits(-100.0f) && tier() != 0) e = Expect::PlusZero;
                EXPECT_TRUE(checkResult(tier(), n, i, in[i], out[i], e)) << "offset " << offset;
            }
        }
        ++order;
    } while (std::next_permutation(six.begin(), six.end()));
}

TEST_P(ExpTest, SparseSpecialValuesInLongVectors) {
    // Runs of whole groups broken now and then by a special value: the scan
    // leaves the group loop with a group still unfinished, gathers across
    // the special value and comes back; every element keeps its own result.
    Lcg lcg(2718);
    const uint32_t specials[] = {bits(0.0f), bits(100.0f), bits(-100.0f)};
    for (int n : {61, 64, 203}) {
        for (int round = 0; round < 40; ++round) {
            std::vector<uint32_t> in(n);
            for (int i = 0; i < n; ++i)
                in[i] = lcg.next() % 16 == 0 ? specials[lcg.next() % 3]
                                             : bits(static_cast<float>(lcg.uniform(-80.0, 80.0)));
            const std::vector<uint32_t> out = runExp(in);
            for (int i = 0; i < n; ++i) {
                Expect e = Expect::Exp;
                if (in[i] == bits(0.0f)) e = Expect::One;
                if (in[i] == bits(100.0f)) e = Expect::PlusInf;
                if (in[i] == bits(-100.0f) && tier() != 0) e = Expect::PlusZero;
                ASSERT_TRUE(checkResult(tier(), n, i, in[i], out[i], e)) << "round " << round;
            }
        }
    }
}

TEST_P(ExpTest, VectorFlushAgainstInaccessiblePagesIsProcessedInPlace) {
    const int longest = 40;
    zebtest::GuardPages region(longest * sizeof(float));
    std::vector<uint32_t> pattern;
    for (int i = 0; i < longest; ++i) pattern.push_back(filler(i));
    pattern[1] = bits(0.0f);
    pattern[longest - 1] = bits(100.0f);
    pattern[longest - 6] = bits(-100.0f);
    for (int n = 1; n <= longest; ++n) {
        for (int end = 0; end < 2; ++end) {
            const size_t bytes = n * sizeof(float);
            region.fill(0xC3);
            float* v = static_cast<float*>(end ? region.flushEnd(bytes) : region.flushStart(bytes));
            const std::vector<uint32_t> in(pattern.end() - n, pattern.end());
            for (int i = 0; i < n; ++i) setBits(v + i, in[i]);
            zebsbExp1(v, n);
            const std::vector<uint32_t> reference = runExp(in);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(bitsAt(v + i), reference[i]) << describe(tier(), n, i, in[i], bitsAt(v + i));
            EXPECT_TRUE(region.untouchedExcept(v, bytes, 0xC3)) << "n " << n;
        }
    }
}

TEST_P(ExpTest, WritesNothingOutsideTheVectorAtAnyAlignment) {
    for (size_t offset = 0; offset < 32; offset += 4) {
        for (int n : {1, 3, 4, 5, 7, 8, 13, 64, 67}) {
            zebtest::Guarded<float> v(n, offset);
            for (int i = 0; i < n; ++i) setBits(&v[i], i % 3 == 1 ? 0u : bits(1.0f));
            zebsbExp1(v.data(), n);
            EXPECT_TRUE(v.intact()) << "tier " << tier() << " offset " << offset << " n " << n;
            for (int i = 0; i < n; ++i) {
                if (i % 3 == 1)
                    EXPECT_EQ(bitsAt(&v[i]), kOne) << "index " << i << " n " << n;
                else
                    EXPECT_NEAR(v[i], 2.7182817f, 1e-6) << "index " << i << " n " << n;
            }
        }
    }
}

TEST_P(ExpTest, ArgumentChecksReportAndLeaveTheVectorUntouched) {
    zebtest::ReportRecorder recorder;
    float v[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    const uint32_t before = bitsAt(&v[0]);
    for (int32_t len : {0, -1, INT32_MIN}) {
        recorder.clear();
        zebsbExp1(v, len);
        EXPECT_TRUE(recorder.expectOnly("zebsbExp1", "len<=0", "zeblnexp")) << "len " << len;
        EXPECT_EQ(bitsAt(&v[0]), before);
    }
    recorder.clear();
    zebsbExp1(nullptr, 4);
    EXPECT_TRUE(recorder.expectOnly("zebsbExp1", "vec==0", "zeblnexp"));
    recorder.clear();
    zebsbExp1(nullptr, -3);  // the count is checked first
    EXPECT_TRUE(recorder.expectOnly("zebsbExp1", "len<=0", "zeblnexp"));
    recorder.clear();
    float zero = 0.0f;
    zebsbExp1(&zero, 1);
    EXPECT_TRUE(recorder.expectNone());
    EXPECT_EQ(zero, 1.0f);
}

ZEB_INSTANTIATE_TIERS(ExpTest);

}  // namespace
