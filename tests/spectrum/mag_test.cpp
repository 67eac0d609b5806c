// zebcbMag and its two block stages against double-precision references:
// the direct loop (up to 128 samples, and the tail) rounds only at the
// store; the block path squares into single precision first.
#include <float.h>
#include <limits.h>
#include <math.h>

#include <random>
#include <string>
#include <vector>

#include "../../src/spectrum/kernels.h"
#include "guard_pages.h"
#include "zeb_test.h"

namespace {

using zebtest::bits;
using zebtest::fromBits;
using zebtest::Guarded;
using zebtest::ReportRecorder;

constexpr float kInf = INFINITY;
// A quiet NaN. The tests check NaN results with isnan and never by value, because a NaN compares
// unequal to everything, itself included.
const float kNaN = fromBits(0x7FC00000u);
// Samples per block. A length of exactly 128 still counts as direct, so 129 is the shortest input
// that reaches the block path.
constexpr int kBlock = 128;

// The SSE root: one Newton step after the estimate (relative error up to
// 1.5 * 2^-12 by the instruction's definition) leaves about 1.5 * (1.5 *
// 2^-12)^2, plus the rounding of its four single-precision operations.
constexpr double kNewtonBound = 0x1.8p-22;

// The two block stages of one tier as plain function pointers, so that the stage tests can call
// them directly instead of going through zebcbMag.
struct Stages {
    void(ZEB_CALL* powerSpectr)(const FloatComplex*, float*, int32_t);
    void(ZEB_CALL* sqrt2)(const float*, float*, int32_t);
};

// Any tier other than 4 or 5 gets the tier 0 stages. A new tier needs its own case here, or its
// tests would exercise tier 0 under another number.
Stages stagesOf(int tier) {
    switch (tier) {
        case 4: return {zeb::tier4::zebcbPowerSpectr, zeb::tier4::zebsbSqrt2};
        case 5: return {zeb::tier5::zebcbPowerSpectr, zeb::tier5::zebsbSqrt2};
        default: return {zeb::tier0::zebcbPowerSpectr, zeb::tier0::zebsbSqrt2};
    }
}

// Half the gap from |f| to the next float above it: 2^-24 for 1.0, and 2^-150 for 0. At a power of
// two the gap below is only half as wide, so there the bound is looser downwards.
double halfUlp(float f) {
    const float a = fabsf(f);
    return 0.5 * (static_cast<double>(nextafterf(a, kInf)) - a);
}

// The direct loop: sqrt of the exact sum, rounded once to single precision
// (up to the x87's own rounding of the sum and root, far below a half ulp).
float directReference(FloatComplex z) {
    // Widening comes before multiplying: a product of two 24-bit significands fits a double's 53
    // bits, and even FLT_MAX squared stays finite. Only the sum and the root can round before the
    // final cast.
    const double re = z.re, im = z.im;
    return static_cast<float>(sqrt(re * re + im * im));
}

// The same root left in double, so that directMatches can measure the error of a float result
// instead of comparing two rounded values.
double exactMagnitude(FloatComplex z) {
    const double re = z.re, im = z.im;
    return sqrt(re * re + im * im);
}

// NaN and infinity are settled first because the subtraction below would give NaN for inf - inf.
// An infinite root can only come from an infinite part, as finite floats cannot overflow the
// double sum. The factor 1 + 2^-20 leaves room for the rounding of the reference itself and of the
// x87. For an exact 0 the bound is about 2^-150, below the smallest subnormal, so only a zero
// passes.
bool directMatches(float got, FloatComplex z) {
    const double exact = exactMagnitude(z);
    if (isnan(exact)) return isnan(got);
    if (isinf(exact)) return got == kInf;
    return fabs(got - exact) <= halfUlp(static_cast<float>(exact)) * (1 + 0x1p-20);
}

// The squared magnitude rounded to single precision. Exact for the test data,
// whose two squares always sum exactly in double.
float squareReference(FloatComplex z) {
    // The cast supplies the single-precision limits that the block path has: a part of 2^64
    // squares to 2^128 and becomes infinity, and 2^-76 squares to 2^-152 and becomes 0.
    const double re = z.re, im = z.im;
    return static_cast<float>(re * re + im * im);
}

// The square has already been rounded to float, so the double root followed by one cast gives the
// correctly rounded single root. That is what allows a bit-for-bit comparison wherever a tier
// takes an exact root.
float blockReference(FloatComplex z) {
    return static_cast<float>(sqrt(static_cast<double>(squareReference(z))));
}

// %a prints the value in hexadecimal without losing a bit, so a failing sample can be pasted back
// into a test exactly.
std::string show(FloatComplex z) {
    char text[96];
    snprintf(text, sizeof text, "(%a, %a)", z.re, z.im);
    return text;
}

std::string show(float f) {
    char text[48];
    snprintf(text, sizeof text, "%a", f);
    return text;
}

// Samples whose parts lie within a factor of 2 of each other (so that the sum
// of squares is exact in double) at scales 2^-40 .. 2^40, both signs.
std::vector<FloatComplex> ordinarySamples(size_t count, unsigned seed) {
    // A fixed seed makes the samples repeatable within a build. The order of the draws inside one
    // expression is unspecified, so another compiler may produce other samples. Each expectation
    // is therefore computed from the samples at hand.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> significand(1.0f, 2.0f);
    std::uniform_int_distribution<int> scale(-40, 40), sign(0, 1);
    std::vector<FloatComplex> v(count);
    for (FloatComplex& z : v) {
        // Both parts share this exponent. Their squares are then multiples of 2^(2e-46) with a sum
        // of at most about 2^(2e+3), some 49 bits, which a double holds exactly. The sums also
        // stay between about 2^-79 and 2^83, well inside the normal single range.
        const int e = scale(rng);
        z.re = ldexpf(significand(rng), e) * (sign(rng) ? -1.0f : 1.0f);
        z.im = ldexpf(significand(rng), e) * (sign(rng) ? -1.0f : 1.0f);
    }
    return v;
}

// Any finite parts, squares far outside the single-precision range included.
std::vector<FloatComplex> wideSamples(size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> significand(1.0f, 2.0f);
    // From -126 up the parts are normal floats, and up to 126 the magnitude stays below about
    // 2^127.5, so the result still fits a float although its square does not.
    std::uniform_int_distribution<int> scale(-126, 126), sign(0, 1);
    std::vector<FloatComplex> v(count);
    for (FloatComplex& z : v) {
        // Each part draws its own exponent, unlike in ordinarySamples, so one part may be too
        // small to affect the sum at all.
        z.re = ldexpf(significand(rng), scale(rng)) * (sign(rng) ? -1.0f : 1.0f);
        z.im = ldexpf(significand(rng), scale(rng)) * (sign(rng) ? -1.0f : 1.0f);
    }
    return v;
}

// Element access that does not assume the element's natural alignment.
template <typename T>
T load(const void* base, size_t index) {
    // memcpy is needed because the tests place buffers at byte offsets such as 1, 2 and 3, where
    // dereferencing a float pointer would be undefined.
    T value;
    memcpy(&value, static_cast<const unsigned char*>(base) + index * sizeof(T), sizeof(T));
    return value;
}

// Source and destination are separate vectors here, which makes this the baseline for the in-place
// and alignment tests.
std::vector<float> magnitudes(const std::vector<FloatComplex>& src) {
    std::vector<float> mag(src.size());
    zebcbMag(src.data(), mag.data(), static_cast<int32_t>(src.size()));
    return mag;
}

class MagTest : public zebtest::TierTest {
  protected:
    // Block samples (index below the last whole block of a vector longer
    // than 128) take the tier's block path.
    static bool inBlock(size_t index, size_t length) {
        // Integer division drops the partial block: for length 300 the limit is 300 / 128 * 128 =
        // 256, so sample 255 is in a block and sample 256 is in the direct tail.
        return length > kBlock && index < length / kBlock * kBlock;
    }

    ::testing::AssertionResult blockMatches(float got, FloatComplex z) const {
        // The root is judged against the square already rounded to single, not against the true
        // magnitude: what that rounding loses belongs to the block path and is no error of the
        // root.
        const float square = squareReference(z);
        const float expected = blockReference(z);
        // Tier 0 must match bit for bit, and so must the other tiers when the square is zero,
        // subnormal or infinite. For normal squares they get the relative Newton bound: a square
        // of 4 allows 2 * 1.5 * 2^-22 around 2, three ulps of the result.
        bool ok;
        if (isnan(expected))
            ok = isnan(got);
        else if (tier() == 0 || !isnormal(square) || isinf(square))
            ok = bits(got) == bits(expected);  // x87 root, or the SSE exact root
        else
            ok = fabs(got - sqrt(static_cast<double>(square))) <=
                 kNewtonBound * sqrt(static_cast<double>(square));
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "tier " << tier() << " input " << show(z)
                                             << " got " << show(got) << " expected "
                                             << show(expected);
    }
};

TEST_P(MagTest, DirectLoopRoundsOnlyAtTheStore) {
    // Squares up to 2^254 and down to 2^-252: only the x87 keeps them.
    for (size_t length : {1u, 2u, 7u, 64u, 127u, 128u}) {
        const std::vector<FloatComplex> src = wideSamples(length, 11 + length);
        const std::vector<float> mag = magnitudes(src);
        std::vector<float> generic(length);
        // Tier 0 is called directly on the same samples. The tolerance check alone would let two
        // tiers differ in the last bit; the bit comparison below does not.
        zeb::tier0::zebcbMag(src.data(), generic.data(), static_cast<int32_t>(length));
        for (size_t i = 0; i < length; ++i) {
            ASSERT_TRUE(directMatches(mag[i], src[i]))
                << "tier " << tier() << " length " << length << " index " << i << " input "
                << show(src[i]) << " got " << show(mag[i]) << " expected "
                << show(directReference(src[i]));
            // The direct loop is the same code in every tier.
            ASSERT_EQ(bits(mag[i]), bits(generic[i])) << "tier " << tier() << " index " << i;
        }
    }
}

TEST_P(MagTest, BlockPathRootsTheSingleSquare) {
    // 129 is one block and a single tail sample, 256 two blocks with no tail, 300 two blocks and
    // 44 samples, 1000 seven blocks and 104 samples.
    for (size_t length : {129u, 256u, 300u, 1000u}) {
        const std::vector<FloatComplex> src = ordinarySamples(length, 7 + length);
        const std::vector<float> mag = magnitudes(src);
        for (size_t i = 0; i < length; ++i) {
            if (inBlock(i, length))
                ASSERT_TRUE(blockMatches(mag[i], src[i])) << "length " << length << " index " << i;
            else
                ASSERT_TRUE(directMatches(mag[i], src[i]))
                    << "tier " << tier() << " length " << length << " index " << i << " input "
                    << show(src[i]) << " got " << show(mag[i]);
        }
    }
}

// Values whose block and direct results differ, and the special values.
struct EdgeCase {
    const char* what;
    FloatComplex z;
    float block;   // result inside a block
    float direct;  // result in the direct loop
};

TEST_P(MagTest, EdgeValuesInBlocksAndInTheDirectLoop) {
    // A square of 0x321 ulps of the smallest subnormal keeps only ten bits.
    const float subnormalRoot = static_cast<float>(sqrt(static_cast<double>(fromBits(0x00000321u))));
    // In each case the single-precision square is zero, subnormal, infinite or NaN, where every
    // tier owes the exact root, so the block results can be compared by bits. For 2^-75 the square
    // 2^-150 lies halfway between 0 and the smallest subnormal and rounds to even, giving 0 in a
    // block but 2^-75 directly. Negative zeros square to +0. Infinity with NaN gives NaN, unlike
    // hypot. A new case with a normal square would break the bit comparison in the SSE tiers.
    const EdgeCase cases[] = {
        {"|z| = 2^64", {0x1p64f, 0.0f}, kInf, 0x1p64f},
        {"|z| just above 2^64", {-0x1.8p63f, 0x1.8p63f}, kInf,
         directReference({-0x1.8p63f, 0x1.8p63f})},
        {"largest float", {FLT_MAX, 0.0f}, kInf, FLT_MAX},
        {"|z| = 2^-75", {0x1p-75f, 0.0f}, 0.0f, 0x1p-75f},
        {"|z| = 2^-80 in both parts", {0x1p-80f, -0x1p-80f}, 0.0f,
         directReference({0x1p-80f, -0x1p-80f})},
        {"|z| = 2^-70", {0.0f, 0x1p-70f}, 0x1p-70f, 0x1p-70f},
        {"subnormal square", {subnormalRoot, 0.0f}, blockReference({subnormalRoot, 0.0f}),
         subnormalRoot},
        {"+0 + 0i", {0.0f, 0.0f}, 0.0f, 0.0f},
        {"-0 - 0i", {-0.0f, -0.0f}, 0.0f, 0.0f},
        {"-0 + 0i", {-0.0f, 0.0f}, 0.0f, 0.0f},
        {"NaN real part", {kNaN, 1.0f}, kNaN, kNaN},
        {"NaN imaginary part", {1.0f, kNaN}, kNaN, kNaN},
        {"inf and NaN", {kInf, kNaN}, kNaN, kNaN},
        {"+inf real part", {kInf, 1.0f}, kInf, kInf},
        {"-inf real part", {-kInf, 0.0f}, kInf, kInf},
        {"-inf imaginary part", {3.0f, -kInf}, kInf, kInf},
        {"inf in both parts", {kInf, -kInf}, kInf, kInf},
    };
    // Comparing bits tells +0 from -0, which == would not. NaN is accepted with any payload or
    // sign.
    auto same = [](float got, float expected) {
        return isnan(expected) ? isnan(got) : bits(got) == bits(expected);
    };
    for (const EdgeCase& c : cases) {
        // 128 samples: all through the direct loop; 129: samples 0..127 in
        // one block, sample 128 direct. The case sits among ordinary samples
        // so that the SSE groups around it are mixed.
        std::vector<FloatComplex> short128 = ordinarySamples(128, 3);
        // Index 127 is the last sample still covered at this length, index 5 one in the middle.
        short128[127] = c.z;
        short128[5] = c.z;
        std::vector<float> mag = magnitudes(short128);
        EXPECT_TRUE(same(mag[5], c.direct) && same(mag[127], c.direct))
            << "tier " << tier() << " " << c.what << ", length 128: got " << show(mag[5]) << " and "
            << show(mag[127]) << ", expected " << show(c.direct);
        // The neighbours are checked as well, so a special value must not disturb the results
        // around it.
        for (size_t i = 0; i < 128; ++i) {
            if (i != 5 && i != 127) {
                ASSERT_TRUE(directMatches(mag[i], short128[i])) << c.what << " " << i;
            }
        }

        std::vector<FloatComplex> long129 = ordinarySamples(129, 4);
        long129[5] = c.z;
        // Sample 128 is the one left over after the block, so a single call shows both results for
        // the same value.
        long129[128] = c.z;
        mag = magnitudes(long129);
        EXPECT_TRUE(same(mag[5], c.block))
            << "tier " << tier() << " " << c.what << ", length 129 index 5: got " << show(mag[5])
            << ", expected " << show(c.block);
        EXPECT_TRUE(same(mag[128], c.direct))
            << "tier " << tier() << " " << c.what << ", length 129 index 128: got "
            << show(mag[128]) << ", expected " << show(c.direct);
        // A group that holds both the special value and ordinary samples needs its correction
        // applied per element. One applied to the whole group would show up here.
        for (size_t i = 0; i < 128; ++i) {
            if (i != 5) {
                ASSERT_TRUE(blockMatches(mag[i], long129[i])) << c.what << " index " << i;
            }
        }
    }
}

TEST_P(MagTest, InPlaceGivesTheSameMagnitudes) {
    // The lengths sit on both sides of one and two blocks; 1031 is eight blocks and 7 samples.
    for (size_t length : {1u, 5u, 128u, 129u, 255u, 256u, 257u, 1000u, 1031u}) {
        for (size_t offset : {0u, 4u, 8u, 12u}) {
            const std::vector<FloatComplex> src = ordinarySamples(length, 5 + length);
            const std::vector<float> separate = magnitudes(src);
            Guarded<FloatComplex> buffer(length, offset);
            buffer.assign(src);
            // The magnitudes overlay the first half of the samples: float i lands at byte 4i while
            // sample i starts at byte 8i. Writing in ascending order therefore never overtakes the
            // reading, as long as each group is loaded before its results are stored.
            float* mag = reinterpret_cast<float*>(buffer.data());
            zebcbMag(buffer.data(), mag, static_cast<int32_t>(length));
            ASSERT_TRUE(buffer.intact()) << "tier " << tier() << " length " << length;
            for (size_t i = 0; i < length; ++i)
                ASSERT_EQ(bits(mag[i]), bits(separate[i]))
                    << "tier " << tier() << " length " << length << " offset " << offset
                    << " index " << i << " input " << show(src[i]);
        }
    }
}

TEST_P(MagTest, AnyAlignmentStaysInsideAndGivesTheSameMagnitudes) {
    // Three whole blocks and a tail of 45, so that each pair of offsets runs through both paths.
    const size_t length = 3 * kBlock + 45;
    const std::vector<FloatComplex> src = ordinarySamples(length, 99);
    const std::vector<float> reference = magnitudes(src);
    for (size_t srcOffset : {0u, 4u, 8u, 12u, 16u, 20u, 1u, 2u}) {
        for (size_t magOffset : {0u, 4u, 8u, 12u, 16u, 20u, 24u, 28u, 1u, 2u, 3u}) {
            Guarded<FloatComplex> in(length, srcOffset);
            Guarded<float> out(length, magOffset);
            // The source may start at an odd address, so it is filled and later compared as bytes,
            // and the results are read through load.
            memcpy(in.data(), src.data(), length * sizeof(FloatComplex));
            zebcbMag(in.data(), out.data(), static_cast<int32_t>(length));
            ASSERT_TRUE(in.intact() && out.intact())
                << "tier " << tier() << " offsets " << srcOffset << "/" << magOffset;
            // Bits must agree with the reference even in tiers that use an estimate, so the
            // alignment may decide how data is loaded but not how the root is computed.
            for (size_t i = 0; i < length; ++i)
                ASSERT_EQ(bits(load<float>(out.data(), i)), bits(reference[i]))
                    << "tier " << tier() << " offsets " << srcOffset << "/" << magOffset << " index " << i;
            ASSERT_EQ(memcmp(in.data(), src.data(), length * sizeof(FloatComplex)), 0)
                << "tier " << tier() << ": the source changed";
        }
    }
}

TEST_P(MagTest, PowerSpectrStageRoundsEachSquareToSingle) {
    const Stages stages = stagesOf(tier());
    for (int32_t length : {1, 2, 3, 8, 9, 15, 16, 17, 23, 128}) {
        std::vector<FloatComplex> src = ordinarySamples(length, 21 + length);
        // For lengths 1 and 2 this index is also the last one, so the next line overwrites it and
        // only the underflow case is tested. From length 3 on both are present.
        src[length / 2] = {0x1p64f, 1.0f};  // overflows single precision
        src[length - 1] = {-0.0f, 0x1p-76f};  // rounds to 0
        Guarded<float> out(length, 4);
        stages.powerSpectr(src.data(), out.data(), length);
        ASSERT_TRUE(out.intact()) << "tier " << tier() << " length " << length;
        // No tolerance in any tier: the result must be the exact sum rounded once. Adding two
        // squares already rounded to single could be off in the last bit.
        for (int32_t i = 0; i < length; ++i)
            ASSERT_EQ(bits(out[i]), bits(squareReference(src[i])))
                << "tier " << tier() << " length " << length << " index " << i << " input "
                << show(src[i]) << " got " << show(out[i]);
    }
}

// Positive normal values spread over the whole range, with some special ones.
std::vector<float> rootInput(size_t count, unsigned seed, bool specials) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> significand(1.0f, 2.0f);
    std::uniform_int_distribution<int> scale(-126, 127);
    std::vector<float> v(count);
    for (float& x : v) x = ldexpf(significand(rng), scale(rng));
    if (specials) {
        const float special[] = {0.0f, kInf, kNaN, fromBits(1), fromBits(0x007FFFFFu), FLT_MIN,
                                 FLT_MAX, -0.0f};
        // A step of 5 moves the special values through all four positions of a four-element group:
        // indices 0, 5, 10 and 15 fall on positions 0, 1, 2 and 3. The eighth value lands at index
        // 35, so it takes at least 36 elements to include them all.
        for (size_t i = 0; i < count; i += 5) v[i] = special[(i / 5) % 8];
    }
    return v;
}

class SqrtStageTest : public zebtest::TierTest {
  protected:
    // `got` may be off its natural alignment.
    ::testing::AssertionResult rootsMatch(const void* gotBase, const float* src, size_t count) const {
        for (size_t i = 0; i < count; ++i) {
            const float x = src[i];
            const float got[1] = {load<float>(gotBase, i)};
            // The root of -0 is -0, and the bit comparison below insists on that sign. FLT_MIN and
            // FLT_MAX are normal, so outside tier 0 they only have to meet the Newton bound.
            const float exact = static_cast<float>(sqrt(static_cast<double>(x)));
            bool ok;
            if (isnan(exact))
                ok = isnan(got[0]);
            else if (tier() == 0 || !isnormal(x) || isinf(x))
                ok = bits(got[0]) == bits(exact);
            else
                ok = fabs(got[0] - sqrt(static_cast<double>(x))) <= kNewtonBound * sqrt(static_cast<double>(x));
            if (!ok)
                return ::testing::AssertionFailure() << "tier " << tier() << " index " << i << " input "
                                                     << show(x) << " got " << show(got[0])
                                                     << " expected " << show(exact);
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_P(SqrtStageTest, EveryAlignmentStaysInside) {
    // Source offsets 0..12 select the realignment variant, 16..28 add the
    // four-element step that clears bit 4; odd offsets take the unaligned path.
    const auto sqrt2 = stagesOf(tier()).sqrt2;
    const size_t offsets[] = {0, 4, 8, 12, 16, 20, 24, 28, 1, 2, 6};
    // Every length up to 40, then 47, 54, 61 and 68, which keeps the 121 offset pairs per length
    // affordable while still varying the remainder.
    for (size_t length = 1; length <= 70; length = length < 40 ? length + 1 : length + 7) {
        // Every third length mixes in special values, so the exact-root handling is also run at
        // each alignment.
        const std::vector<float> src = rootInput(length, static_cast<unsigned>(length), length % 3 == 0);
        for (size_t srcOffset : offsets) {
            for (size_t dstOffset : offsets) {
                Guarded<float> in(length, srcOffset), out(length, dstOffset);
                memcpy(in.data(), src.data(), length * 4);
                sqrt2(in.data(), out.data(), static_cast<int32_t>(length));
                ASSERT_TRUE(in.intact() && out.intact())
                    << "tier " << tier() << " length " << length << " offsets " << srcOffset << "/"
                    << dstOffset;
                ASSERT_TRUE(rootsMatch(out.data(), src.data(), length))
                    << "length " << length << " offsets " << srcOffset << "/" << dstOffset;
                // Guarded only watches the surroundings of the buffer; this catches a write into
                // the source itself.
                ASSERT_TRUE(memcmp(in.data(), src.data(), length * 4) == 0);
            }
        }
    }
}

TEST_P(SqrtStageTest, ReadsNothingBeyondEitherEnd) {
    // The source flush against an inaccessible page at either end, for every
    // source offset within 16 bytes and every destination alignment.
    const auto sqrt2 = stagesOf(tier()).sqrt2;
    zebtest::GuardPages region(4096);
    for (size_t length = 1; length <= 48; ++length) {
        const std::vector<float> src = rootInput(length, 40 + static_cast<unsigned>(length), false);
        // With end 0 the source begins at the page boundary, so a read before it faults. With end
        // 1 its last byte touches the boundary, and the start then depends on the length: 1, 2, 3
        // and 4 floats begin 12, 8, 4 and 0 bytes past a multiple of 16. That is how the length
        // loop covers the source offsets.
        for (int end = 0; end < 2; ++end) {
            for (size_t dstOffset : {0u, 4u, 8u, 12u}) {
                float* in = static_cast<float*>(end ? region.flushEnd(length * 4) : region.flushStart(length * 4));
                memcpy(in, src.data(), length * 4);
                Guarded<float> out(length, dstOffset);
                sqrt2(in, out.data(), static_cast<int32_t>(length));
                ASSERT_TRUE(out.intact()) << "length " << length;
                ASSERT_TRUE(rootsMatch(out.data(), src.data(), length))
                    << "length " << length << " end " << end << " dst offset " << dstOffset;
            }
        }
    }
}

TEST_P(SqrtStageTest, SpecialValuesGetTheExactRoot) {
    const auto sqrt2 = stagesOf(tier()).sqrt2;
    // Length 8 holds only 0 and infinity from the special list, 16 adds NaN and the smallest
    // subnormal, and 37 is the first here to hold all eight.
    for (size_t length : {8u, 16u, 37u, 128u}) {
        const std::vector<float> src = rootInput(length, 3, true);
        // Sized for the longest length above; a longer one needs a larger array.
        alignas(16) float out[128];
        sqrt2(src.data(), out, static_cast<int32_t>(length));
        ASSERT_TRUE(rootsMatch(out, src.data(), length)) << "length " << length;
    }
}

// ---- Argument checks -------------------------------------------------------

struct CheckCase {
    // One call with bad arguments and the text its report must carry. Where several arguments are
    // bad, the condition names the check that comes first.
    int32_t length;
    bool nullA;  // first pointer argument (the source)
    bool nullB;  // second pointer argument (the destination)
    const char* condition;
};

class SpectrumChecks : public zebtest::TierTest {};

TEST_P(SpectrumChecks, MagReportsTheFirstFailureAndWritesNothing) {
    // The order is length, then destination, then source: with both pointers null the report names
    // mag, and a bad length wins over either.
    const CheckCase cases[] = {
        {0, true, true, "length<=0"},  {-1, false, false, "length<=0"},
        {INT_MIN, false, true, "length<=0"}, {4, true, true, "mag==0"},
        {4, false, true, "mag==0"},    {4, true, false, "src==0"},
    };
    FloatComplex src[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    for (const CheckCase& c : cases) {
        // No magnitude is negative, so -1 marks an element that was not written.
        float mag[4] = {-1, -1, -1, -1};
        // A fresh recorder for each case, set up before the call, keeps reports of earlier cases
        // out of the count.
        ReportRecorder recorder;
        zebcbMag(c.nullA ? nullptr : src, c.nullB ? nullptr : mag, c.length);
        EXPECT_TRUE(recorder.expectOnly("zebcbMag", c.condition, "zebcvrts"))
            << "tier " << tier() << " length " << c.length;
        for (float m : mag) EXPECT_EQ(m, -1.0f) << c.condition;
    }
}

TEST_P(SpectrumChecks, StagesReportTheFirstFailureAndWriteNothing) {
    const Stages stages = stagesOf(tier());
    // As in zebcbMag, the destination is checked before the source.
    const CheckCase powerCases[] = {
        {0, true, true, "length<=0"}, {-7, false, false, "length<=0"},
        {3, true, true, "spectr==0"}, {3, true, false, "src==0"},
    };
    FloatComplex src[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    for (const CheckCase& c : powerCases) {
        float out[4] = {-1, -1, -1, -1};
        ReportRecorder recorder;
        stages.powerSpectr(c.nullA ? nullptr : src, c.nullB ? nullptr : out, c.length);
        EXPECT_TRUE(recorder.expectOnly("zebcbPowerSpectr", c.condition, "zebcvrts")) << "tier " << tier();
        for (float m : out) EXPECT_EQ(m, -1.0f) << c.condition;
    }
    // This stage checks the source before the destination, the reverse of the other two functions.
    // Its condition also reads len, not length, and its report carries zebvec in place of
    // zebcvrts.
    const CheckCase rootCases[] = {
        {0, true, true, "len<=0"}, {-1, false, false, "len<=0"},
        {3, true, true, "src==0"}, {3, false, true, "dst==0"},
    };
    const float values[4] = {4, 9, 16, 25};
    for (const CheckCase& c : rootCases) {
        float out[4] = {-1, -1, -1, -1};
        ReportRecorder recorder;
        stages.sqrt2(c.nullA ? nullptr : values, c.nullB ? nullptr : out, c.length);
        EXPECT_TRUE(recorder.expectOnly("zebsbSqrt2", c.condition, "zebvec")) << "tier " << tier();
        for (float m : out) EXPECT_EQ(m, -1.0f) << c.condition;
    }
}

TEST_P(SpectrumChecks, ValidCallsReportNothing) {
    const std::vector<FloatComplex> src = ordinarySamples(300, 1);
    std::vector<float> mag(300);
    ReportRecorder recorder;
    // 300 samples run two blocks and a tail, and the single sample below takes the direct loop
    // alone, so neither path may report on valid arguments.
    zebcbMag(src.data(), mag.data(), 300);
    zebcbMag(src.data(), mag.data(), 1);
    EXPECT_TRUE(recorder.expectNone()) << "tier " << tier();
}

// A TEST_P suite runs only once it is instantiated, so a new fixture needs its own line here,
// inside the same unnamed namespace as its class.
ZEB_INSTANTIATE_TIERS(MagTest);
ZEB_INSTANTIATE_TIERS(SqrtStageTest);
ZEB_INSTANTIATE_TIERS(SpectrumChecks);

}  // namespace
