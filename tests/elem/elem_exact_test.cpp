// zebsbLg1 and zebsbExp1 bit for bit against literal references of each
// tier's methods (elem_reference.h): large random sets, the reduction
// threshold's neighbours at every exponent, the thresholds of the
// exponential's screening, special values at every position of short and
// odd vectors, and tier 0 at x87 precision 24, 53 and 64. NaN results are
// quiet on every path.
#include <stdint.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "elem_reference.h"
#include "elem_test_util.h"
#include "sample_sizes.h"
#include "zeb_test.h"

namespace {

using elemref::Expected;
using elemref::Kind;
using elemtest::bitsAt;
using elemtest::Lcg;
using elemtest::setBits;
using elemtest::valueOf;

enum class Function { Log10, Exp };

std::vector<uint32_t> run(Function f, const std::vector<uint32_t>& in) {
    std::vector<float> v(in.size());
    for (size_t i = 0; i < in.size(); ++i) setBits(&v[i], in[i]);
    if (f == Function::Log10)
        zebsbLg1(v.data(), static_cast<int32_t>(v.size()));
    else
        zebsbExp1(v.data(), static_cast<int32_t>(v.size()));
    std::vector<uint32_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) out[i] = bitsAt(&v[i]);
    return out;
}

std::vector<Expected> reference(Function f, int tier, const std::vector<uint32_t>& in) {
    return f == Function::Log10 ? elemref::log10Reference(tier, in) : elemref::expReference(tier, in);
}

std::string hex(uint32_t b) {
    std::ostringstream s;
    s << "0x" << std::hex << b << " (" << valueOf(b) << ")";
    return s.str();
}

// Runs `inputs` through the export in calls of the given lengths (cycled)
// and compares every element with the reference; reports the first few
// mismatches with the tier, call length, index, input and both values.
class ExactCompare {
  public:
    ExactCompare(Function f, int tier) : f_(f), tier_(tier) {}

    void calls(const std::vector<uint32_t>& inputs, const std::vector<size_t>& lengths) {
        size_t start = 0;
        for (size_t c = 0; start < inputs.size(); ++c) {
            const size_t n = std::min(lengths[c % lengths.size()], inputs.size() - start);
            call(std::vector<uint32_t>(inputs.begin() + start, inputs.begin() + start + n));
            start += n;
        }
    }

    void call(const std::vector<uint32_t>& in) {
        const std::vector<uint32_t> got = run(f_, in);
        const std::vector<Expected> want = reference(f_, tier_, in);
        for (size_t i = 0; i < in.size(); ++i) {
            ++checked_;
            if (elemref::matches(want[i], got[i])) continue;
            if (++mismatches_ <= 8)
                ADD_FAILURE() << (f_ == Function::Log10 ? "log10" : "exp") << " tier " << tier_ << ", n "
                              << in.size() << ", index " << i << ": input " << hex(in[i]) << ", got "
                              << hex(got[i]) << ", expected "
                              << (want[i].kind == Kind::QuietNaN ? std::string("a quiet NaN") : hex(want[i].bits));
        }
    }

    ::testing::AssertionResult none() const {
        if (mismatches_ == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << mismatches_ << " of " << checked_ << " elements differ";
    }

  private:
    Function f_;
    int tier_;
    size_t checked_ = 0;
    size_t mismatches_ = 0;
};

// Lengths that put every element on every path: mostly long calls, then
// short and odd ones whose first and last groups and left-over elements sit
// at every offset.
const std::vector<size_t> kMixedLengths = {1027, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 4099, 17, 30};

// ---- Inputs ------------------------------------------------------------------

// Any bit pattern, with extra weight on positive normal floats.
std::vector<uint32_t> randomLogInputs(size_t count, uint32_t seed) {
    Lcg lcg(seed);
    std::vector<uint32_t> v(count);
    for (uint32_t& b : v) {
        const uint32_t r = lcg.next();
        b = (r & 7) == 0 ? lcg.next() : 0x00800000u + lcg.next() % (0x7F800000u - 0x00800000u);
    }
    return v;
}

// Every exponent, with the significands next to both reduction thresholds
// (the SSE tiers' 0x3504F2, tier 0's high word 0x3FE6A09E, that is float
// significands from 0x3504F0), and both signs for the special paths.
std::vector<uint32_t> thresholdNeighbours() {
    std::vector<uint32_t> v;
    for (uint32_t exponent = 0; exponent <= 255; ++exponent)
        for (uint32_t significand = 0x3504E8u; significand <= 0x3504FCu; ++significand)
            v.push_back((exponent << 23) | significand);
    // The ends of each binade and of the significand range.
    for (uint32_t exponent = 1; exponent <= 254; ++exponent)
        for (uint32_t significand : {0x000000u, 0x000001u, 0x400000u, 0x7FFFFEu, 0x7FFFFFu})
            v.push_back((exponent << 23) | significand);
    return v;
}

// The special values of both functions and the signalling NaNs.
const uint32_t kSpecials[] = {
    0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00000u, 0x7F800001u,
    0xFF800001u, 0x7FBFFFFFu, 0xFFA00000u, 0x7FC12345u, 0x00000001u, 0x007FFFFFu, 0x80000001u,
    0x00800000u, 0x7F7FFFFFu, 0x3F800000u, 0xBF800000u, 0x3F7FFFFFu, 0x3F800001u,
};

std::vector<uint32_t> randomExpInputs(size_t count, uint32_t seed) {
    Lcg lcg(seed);
    std::vector<uint32_t> v(count);
    for (uint32_t& b : v) {
        const uint32_t r = lcg.next();
        if ((r & 15) == 0)
            b = lcg.next();  // any pattern: specials, huge, tiny
        else if ((r & 15) < 4)
            b = zebtest::bits(static_cast<float>(lcg.uniform(-1.0, 1.0)));
        else
            b = zebtest::bits(static_cast<float>(lcg.uniform(-88.0, 89.0)));
    }
    return v;
}

// Around the screening thresholds (tiny, overflow, underflow) of either
// sign, and around the points where the reduction's integer n changes.
std::vector<uint32_t> expBoundaries() {
    std::vector<uint32_t> v;
    for (uint32_t t : {elemref::kTiny, elemref::kOverflow, elemref::kUnderflow, 0x42B17217u, 0x42CFF1B5u})
        for (int d = -3; d <= 3; ++d)
            for (uint32_t sign : {0u, 0x80000000u}) v.push_back(sign | (t + d));
    for (int k = -126; k <= 126; ++k)
        for (double at : {k + 0.5, static_cast<double>(k)}) {
            const uint32_t b = zebtest::bits(static_cast<float>(at * 0.69314718055994530942));
            for (int d = -2; d <= 2; ++d) v.push_back(b + d);
        }
    return v;
}

// ---- Tests ---------------------------------------------------------------------

class ElemExact : public zebtest::TierTest {};

TEST_P(ElemExact, Log10RandomInputsBitForBit) {
    ExactCompare compare(Function::Log10, tier());
    compare.calls(randomLogInputs(zebtest::sampleCount(2000000), 0x5EED1u + tier()), kMixedLengths);
    EXPECT_TRUE(compare.none());
}

TEST_P(ElemExact, Log10ThresholdNeighboursAtEveryExponentBitForBit) {
    ExactCompare compare(Function::Log10, tier());
    const std::vector<uint32_t> inputs = thresholdNeighbours();
    compare.calls(inputs, {1024});
    compare.calls(inputs, {3, 5, 7});  // the per-element methods get them too
    EXPECT_TRUE(compare.none());
}

TEST_P(ElemExact, Log10SpecialValuesAtEveryPositionBitForBit) {
    ExactCompare compare(Function::Log10, tier());
    for (uint32_t special : kSpecials)
        for (size_t n = 1; n <= 12; ++n)
            for (size_t at = 0; at < n; ++at) {
                std::vector<uint32_t> in(n);
                for (size_t i = 0; i < n; ++i) in[i] = i == at ? special : zebtest::bits(0.3f + 1.7f * i);
                compare.call(in);
            }
    EXPECT_TRUE(compare.none());
}

TEST_P(ElemExact, ExpRandomInputsBitForBit) {
    ExactCompare compare(Function::Exp, tier());
    compare.calls(randomExpInputs(zebtest::sampleCount(2000000), 0xE4Bu + tier()), kMixedLengths);
    EXPECT_TRUE(compare.none());
}

TEST_P(ElemExact, ExpScreeningAndReductionBoundariesBitForBit) {
    ExactCompare compare(Function::Exp, tier());
    const std::vector<uint32_t> inputs = expBoundaries();
    compare.calls(inputs, {1024});
    compare.calls(inputs, {1, 2, 3, 5, 6, 7});
    EXPECT_TRUE(compare.none());
}

TEST_P(ElemExact, ExpSpecialValuesAtEveryPositionBitForBit) {
    // Specials take no place in a group: each one shifts the gathering of
    // the ordinary values below it.
    ExactCompare compare(Function::Exp, tier());
    for (uint32_t special : kSpecials)
        for (size_t n = 1; n <= 13; ++n)
            for (size_t at = 0; at < n; ++at) {
                std::vector<uint32_t> in(n);
                for (size_t i = 0; i < n; ++i)
                    in[i] = i == at ? special : zebtest::bits((i % 2 ? -1.0f : 1.0f) * (0.3f + 2.1f * i));
                compare.call(in);
            }
    EXPECT_TRUE(compare.none());
}

// NaN in, NaN out for the logarithm: always with the quiet bit, whatever the
// path and whether the input was signalling. The exponential maps every NaN
// to +0 or +inf.
TEST_P(ElemExact, NaNResultsAreQuietOnEveryPath) {
    const uint32_t nans[] = {0x7F800001u, 0x7FBFFFFFu, 0xFF800001u, 0xFFA00000u, 0x7FC00001u, 0xFFC00000u};
    for (uint32_t nan : nans)
        for (size_t n = 1; n <= 12; ++n) {
            const std::vector<uint32_t> in(n, nan);
            const std::vector<uint32_t> lg = run(Function::Log10, in);
            const std::vector<uint32_t> ex = run(Function::Exp, in);
            for (size_t i = 0; i < n; ++i) {
                EXPECT_EQ(lg[i] & 0x7FC00000u, 0x7FC00000u)
                    << "log10 tier " << tier() << " n " << n << " index " << i << ": " << hex(nan) << " gave "
                    << hex(lg[i]);
                EXPECT_TRUE(ex[i] == 0u || ex[i] == 0x7F800000u)
                    << "exp tier " << tier() << " n " << n << " index " << i << ": " << hex(nan) << " gave "
                    << hex(ex[i]);
            }
        }
}

// The x87 steps round to the precision control in force: at 24, 53 and 64
// bits each method still matches its reference (which runs at the same
// setting), and the call leaves the control word as it was.
TEST_P(ElemExact, BitForBitAtEveryX87Precision) {
    const std::vector<uint32_t> logInputs = randomLogInputs(zebtest::sampleCount(300000), 0x9C1u);
    const std::vector<uint32_t> expInputs = randomExpInputs(zebtest::sampleCount(300000), 0x9C2u);
    const std::vector<uint32_t> thresholds = thresholdNeighbours();
    for (int precision : {24, 53, 64}) {
        SCOPED_TRACE("x87 precision " + std::to_string(precision));
        ExactCompare log10(Function::Log10, tier()), exp(Function::Exp, tier());
        uint16_t before, after;
        {
            const zebtest::x87::PrecisionScope scope(precision);
            before = zebtest::x87::controlWord();
            log10.calls(logInputs, kMixedLengths);
            log10.calls(thresholds, {1024, 3});
            exp.calls(expInputs, kMixedLengths);
            exp.calls(expBoundaries(), {1024, 3});
            after = zebtest::x87::controlWord();
        }
        EXPECT_TRUE(log10.none());
        EXPECT_TRUE(exp.none());
        EXPECT_EQ(after, before);
    }
}

ZEB_INSTANTIATE_TIERS(ElemExact);

}  // namespace
