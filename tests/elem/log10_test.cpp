// zebsbLg1 in every tier: accuracy against a double-precision log10, the
// special results of each path (the four-element loop and the per-element
// method, which treat -0 and subnormals differently), mixed groups, memory
// bounds and the argument checks.
#include <math.h>

#include <algorithm>
#include <vector>

#include "elem_test_util.h"
#include "in_place_harness.h"
#include "zeb_test.h"

namespace {

using namespace elemtest;

// Which method an element of an n-element vector goes through. Tier 0 groups
// from the start and leaves the last n mod 4 elements over; the SSE tiers
// group from the end and leave the first n mod 4.
bool inFourElementLoop(int tier, int n, int index) {
    if (n < 4) return false;
    const int rest = n % 4;
    return tier == 0 ? index < n - rest : index >= rest;
}

// Error bounds in float ULPs. Tier 0 and the x87 per-element methods work at
// x87 precision (53 bits under Windows, 64 under Linux) with constants good
// to about 1e-10, so only the final rounding counts: within one ULP
// (measured 0.50). The SSE loop rounds every step to single precision: s
// alone carries the reciprocal estimate's error after one Newton step (up to
// 2.25 * 2^-24 with the architectural 1.5 * 2^-12 of the estimate) and four
// roundings, then come the Horner steps, the product s * poly and log10(e),
// whose single value is itself 0.4 ULP off. A scalar model of the method with
// the worst estimate error gives 6.8 ULP; measured over 84 million inputs on
// an AMD EPYC: 5.6 ULP.
double bound(int tier, bool loop) { return tier != 0 && loop ? 7.0 : 1.0; }

enum class Expect { Log, DefaultNaN, AnyNaN, MinusInf, PlusInf, PlusZero };

::testing::AssertionResult checkResult(int tier, int n, int index, uint32_t input,
                                       uint32_t result, Expect expect) {
    bool ok = false;
    double error = 0.0;
    switch (expect) {
        case Expect::Log:
            error = ulpError(valueOf(result), log10(static_cast<double>(valueOf(input))));
            ok = error <= bound(tier, inFourElementLoop(tier, n, index));
            break;
        case Expect::DefaultNaN: ok = result == kDefaultNaN; break;
        case Expect::AnyNaN: ok = isNaNBits(result); break;
        case Expect::MinusInf: ok = result == kMinusInf; break;
        case Expect::PlusInf: ok = result == kPlusInf; break;
        case Expect::PlusZero: ok = result == kPlusZero; break;
    }
    if (ok) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure()
                   << describe(tier, n, index, input, result)
                   << (inFourElementLoop(tier, n, index) ? " [loop]" : " [per-element]");
    if (expect == Expect::Log)
        failure << ", reference " << log10(static_cast<double>(valueOf(input))) << ", error "
                << error << " ulp";
    else
        failure << ", expected outcome " << static_cast<int>(expect);
    return failure;
}

std::vector<uint32_t> runLog(const std::vector<uint32_t>& inputs) { return runInPlace(zebsbLg1, inputs); }

using zebtest::bits;

// Ordinary positive values to surround the value under test.
uint32_t filler(int index) { return bits(0.75f + 1.375f * static_cast<float>(index)); }

class Log10Test : public zebtest::TierTest {};

TEST_P(Log10Test, OrdinaryValuesWithinTheBoundOfEachPath) {
    std::vector<uint32_t> inputs;
    Lcg lcg(12345);
    for (int i = 0; i < 60000; ++i) inputs.push_back(0x00800000u + lcg.next() % (0x7F800000u - 0x00800000u));
    for (int i = -3000; i <= 3000; ++i) inputs.push_back(0x3F800000u + i);  // around 1
    for (int i = 0; i < 6000; ++i) inputs.push_back(bits(static_cast<float>(lcg.uniform(0.5, 2.0))));
    for (int e = -37; e <= 38; ++e) inputs.push_back(bits(static_cast<float>(pow(10.0, e))));
    inputs.push_back(0x00800000u);  // smallest normal
    inputs.push_back(0x7F7FFFFFu);  // largest finite

    // Calls of 1027 elements: every path gets its share.
    double worst[2] = {0.0, 0.0};
    int failures = 0;
    inChunks(zebsbLg1, inputs, 1027, [&](int n, int i, uint32_t input, uint32_t result) {
        const bool loop = inFourElementLoop(tier(), n, i);
        const double error = ulpError(valueOf(result), log10(static_cast<double>(valueOf(input))));
        worst[loop] = std::max(worst[loop], error);
        if (failures < 10) {
            auto r = checkResult(tier(), n, i, input, result, Expect::Log);
            if (!r) ++failures;
            EXPECT_TRUE(r);
        }
    });
    RecordProperty("worstUlpLoop", std::to_string(worst[1]));
    RecordProperty("worstUlpPerElement", std::to_string(worst[0]));
}

TEST_P(Log10Test, PositiveSubnormalsGetTheirLogarithmExceptInTheGenericPerElementMethod) {
    // Tier 0's per-element method maps everything below the smallest normal
    // float to -inf; every other path computes the true logarithm.
    std::vector<uint32_t> inputs;
    Lcg lcg(777);
    for (int i = 0; i < 1024; ++i) inputs.push_back(1u + lcg.next() % 0x007FFFFFu);
    inputs[0] = 0x00000001u;
    inputs[1] = 0x007FFFFFu;
    inputs[2] = 0x00400000u;
    for (int n : {1, 2, 3, 5, 1024, 1023}) {
        const std::vector<uint32_t> part(inputs.begin(), inputs.begin() + n);
        const std::vector<uint32_t> out = runLog(part);
        for (int i = 0; i < n; ++i) {
            const bool minusInf = tier() == 0 && !inFourElementLoop(tier(), n, i);
            EXPECT_TRUE(checkResult(tier(), n, i, part[i], out[i],
                                    minusInf ? Expect::MinusInf : Expect::Log));
        }
    }
}

// The result of each path: the four-element loops (alike in every tier),
// tier 0's per-element method and the SSE tiers' per-element method.
struct SpecialCase {
    const char* name;
    uint32_t input;
    Expect loop;
    Expect genericPerElement;
    Expect ssePerElement;
};

const SpecialCase kSpecialCases[] = {
    {"-1", 0xBF800000u, Expect::DefaultNaN, Expect::DefaultNaN, Expect::DefaultNaN},
    {"-inf", 0xFF800000u, Expect::DefaultNaN, Expect::DefaultNaN, Expect::DefaultNaN},
    {"-largest", 0xFF7FFFFFu, Expect::DefaultNaN, Expect::DefaultNaN, Expect::DefaultNaN},
    {"-smallest normal", 0x80800000u, Expect::DefaultNaN, Expect::DefaultNaN, Expect::DefaultNaN},
    {"-smallest subnormal", 0x80000001u, Expect::DefaultNaN, Expect::DefaultNaN, Expect::DefaultNaN},
    {"-0", 0x80000000u, Expect::DefaultNaN, Expect::MinusInf, Expect::MinusInf},
    {"+0", 0x00000000u, Expect::MinusInf, Expect::MinusInf, Expect::MinusInf},
    {"smallest subnormal", 0x00000001u, Expect::Log, Expect::MinusInf, Expect::Log},
    {"largest subnormal", 0x007FFFFFu, Expect::Log, Expect::MinusInf, Expect::Log},
    {"smallest normal", 0x00800000u, Expect::Log, Expect::Log, Expect::Log},
    {"1", 0x3F800000u, Expect::PlusZero, Expect::PlusZero, Expect::PlusZero},
    {"just above 1", 0x3F800001u, Expect::Log, Expect::Log, Expect::Log},
    {"just below 1", 0x3F7FFFFFu, Expect::Log, Expect::Log, Expect::Log},
    {"largest", 0x7F7FFFFFu, Expect::Log, Expect::Log, Expect::Log},
    {"+inf", 0x7F800000u, Expect::PlusInf, Expect::PlusInf, Expect::PlusInf},
    {"quiet NaN", 0x7FC00000u, Expect::AnyNaN, Expect::AnyNaN, Expect::AnyNaN},
    {"signalling NaN", 0x7F800001u, Expect::AnyNaN, Expect::AnyNaN, Expect::AnyNaN},
    {"negative quiet NaN", 0xFFC00001u, Expect::AnyNaN, Expect::AnyNaN, Expect::AnyNaN},
    {"negative signalling NaN", 0xFFA00000u, Expect::AnyNaN, Expect::AnyNaN, Expect::AnyNaN},
};

Expect expected(const SpecialCase& c, int tier, int n, int index) {
    if (inFourElementLoop(tier, n, index)) return c.loop;
    return tier == 0 ? c.genericPerElement : c.ssePerElement;
}

TEST_P(Log10Test, SpecialValueAtEveryPositionOfShortAndOddVectors) {
    for (const SpecialCase& c : kSpecialCases)
        atEveryPosition(zebsbLg1, c.input, filler, [&](int n, int at, int i, uint32_t input, uint32_t result) {
            EXPECT_TRUE(checkResult(tier(), n, i, input, result,
                                    i == at ? expected(c, tier(), n, i) : Expect::Log))
                << c.name << " at " << at;
        });
}

TEST_P(Log10Test, FiveElementsLeaveTheRightElementToThePerElementMethod) {
    // -0 tells the methods apart: NaN in the loop, -inf per element.
    const std::vector<uint32_t> out = runLog(std::vector<uint32_t>(5, 0x80000000u));
    const std::vector<uint32_t> generic = {kDefaultNaN, kDefaultNaN, kDefaultNaN, kDefaultNaN, kMinusInf};
    const std::vector<uint32_t> sse = {kMinusInf, kDefaultNaN, kDefaultNaN, kDefaultNaN, kDefaultNaN};
    EXPECT_EQ(out, tier() == 0 ? generic : sse) << "tier " << tier();
}

TEST_P(Log10Test, MixedGroupsInEveryOrder) {
    // A negative value, a zero and two ordinary values in all 24 orders, as a
    // whole group of their own and inside longer vectors at every offset.
    std::vector<uint32_t> four = {bits(-2.0f), 0x00000000u, bits(3.5f), bits(0.01f)};
    std::sort(four.begin(), four.end());
    do {
        for (int n : {4, 5, 8, 11}) {
            for (int offset = 0; offset + 4 <= n; ++offset) {
                std::vector<uint32_t> in(n);
                for (int i = 0; i < n; ++i)
                    in[i] = i >= offset && i < offset + 4 ? four[i - offset] : filler(i);
                const std::vector<uint32_t> out = runLog(in);
                for (int i = 0; i < n; ++i) {
                    const Expect e = in[i] == bits(-2.0f) ? Expect::DefaultNaN
                                     : in[i] == 0u         ? Expect::MinusInf
                                                           : Expect::Log;
                    EXPECT_TRUE(checkResult(tier(), n, i, in[i], out[i], e)) << "offset " << offset;
                }
            }
        }
    } while (std::next_permutation(four.begin(), four.end()));
}

TEST_P(Log10Test, SparseSpecialValuesInLongVectors) {
    // Groups with a special lane now and then among whole ordinary groups:
    // a flagged group keeps its special results and its ordinary lanes, and
    // the groups before and after it are untouched by its flags.
    const uint32_t specials[] = {bits(-2.0f), 0x00000000u, kPlusInf};
    sparseSpecials(
        zebsbLg1, 1414, specials,
        [](Lcg& lcg) { return bits(static_cast<float>(pow(10.0, lcg.uniform(-30.0, 30.0)))); },
        [&](int n, int i, uint32_t input, uint32_t result) {
            const Expect e = input == bits(-2.0f) ? Expect::DefaultNaN
                             : input == 0u         ? Expect::MinusInf
                             : input == kPlusInf   ? Expect::PlusInf
                                                   : Expect::Log;
            return checkResult(tier(), n, i, input, result, e);
        });
}

TEST_P(Log10Test, VectorFlushAgainstInaccessiblePagesIsProcessedInPlace) {
    const int longest = 40;
    std::vector<uint32_t> pattern;
    for (int i = 0; i < longest; ++i) pattern.push_back(filler(i));
    pattern[0] = 0x80000000u;
    pattern[longest - 1] = 0x00000000u;
    flushAgainstGuardPages(zebsbLg1, tier(), pattern);
}

TEST_P(Log10Test, WritesNothingOutsideTheVectorAtAnyAlignment) {
    atEveryAlignment(
        zebsbLg1, tier(), [](int i) { return i % 5 == 2 ? 0xBF800000u : filler(i); },
        [](int n, int i, const float* result) {
            EXPECT_EQ(isNaNBits(bitsAt(result)), i % 5 == 2) << "index " << i << " n " << n;
        });
}

TEST_P(Log10Test, ArgumentChecksReportAndLeaveTheVectorUntouched) {
    zebtest::ReportRecorder recorder;
    float v[4] = {10.0f, 100.0f, 1000.0f, 2.0f};
    checkArguments(zebsbLg1, {"zebsbLg1", "src==0", "zeblg"}, recorder, v, 0);
    zebsbLg1(v, 1);
    EXPECT_TRUE(recorder.expectNone());
    EXPECT_FLOAT_EQ(v[0], 1.0f);
}

ZEB_INSTANTIATE_TIERS(Log10Test);

}  // namespace
