// Elementwise arithmetic in every tier against independent references: the
// real operations give the float nearest to the exact result in every tier;
// the complex product follows each tier's documented rounding.
#include <math.h>

#include <string>
#include <vector>

#include "arith_reference.h"

namespace {

using arithtest::complexFactor;
using arithtest::hexBits;
using arithtest::Random;
using arithtest::randomFloat;
using arithtest::RealOp;
using arithtest::realReference;
using arithtest::sameResult;
using arithtest::sseProduct;
using arithtest::x87Product;
using zebtest::bits;
using zebtest::fromBits;
using zebtest::Guarded;

// Elements the SSE head handles alone before the address just past the
// remaining elements is on a 16-byte boundary.
size_t topHead(size_t offset, size_t n) { return ((offset + 4 * n) % 16) / 4; }

// Pairs an entry point taking one scalar operand with the reference operation it must match. The
// result replaces the destination: dst[i] becomes dst[i] op val, so for Sub the scalar is the
// subtrahend.
struct ScalarExport {
    const char* name;
    RealOp op;
    // ZEBAPI is part of the pointer type, so a call through the table uses the same calling
    // convention as a direct call to the export.
    void(ZEBAPI* call)(float, float*, int32_t);
};
const ScalarExport kScalarExports[] = {
    {"zebsbAdd1", RealOp::Add, zebsbAdd1},
    {"zebsbSub1", RealOp::Sub, zebsbSub1},
    {"zebsbMpy1", RealOp::Mpy, zebsbMpy1},
};

// The same pairing for exports whose second operand is a vector: dst[i] becomes dst[i] op src[i],
// with the source first in the argument list.
struct VectorExport {
    const char* name;
    RealOp op;
    void(ZEBAPI* call)(const float*, float*, int32_t);
};
const VectorExport kVectorExports[] = {
    {"zebsbSub2", RealOp::Sub, zebsbSub2},
    {"zebsbMpy2", RealOp::Mpy, zebsbMpy2},
};

// Compares dst against op(before[i], operand(i)); reports the first miss.
template <typename Operand>
::testing::AssertionResult realResultsMatch(RealOp op, const std::vector<float>& before,
                                            Operand operand, const float* dst) {
    // The length comes from before, so dst must hold at least that many elements. The inputs have
    // to be the saved copy, because the kernels overwrite their first operand with the result.
    for (size_t i = 0; i < before.size(); ++i) {
        const float expected = realReference(op, before[i], operand(i));
        if (!sameResult(dst[i], expected))
            return ::testing::AssertionFailure()
                   << "index " << i << ": " << before[i] << " (" << hexBits(before[i]) << ") with "
                   << operand(i) << " (" << hexBits(operand(i)) << ") gave " << dst[i] << " ("
                   << hexBits(dst[i]) << "), expected " << expected << " (" << hexBits(expected)
                   << ")";
    }
    return ::testing::AssertionSuccess();
}

// Draws the elements in index order from the caller's generator. The generator is shared by a
// whole test, so adding a length or an extra draw changes the data of each later case in that
// test.
std::vector<float> randomVector(size_t n, Random& rng) {
    std::vector<float> v(n);
    for (float& x : v) x = randomFloat(rng);
    return v;
}

// Each TEST_P body below runs once per instantiated tier, and tier() tells it which one is under
// test.
class ArithReal : public zebtest::TierTest {};
ZEB_INSTANTIATE_TIERS(ArithReal);

TEST_P(ArithReal, ScalarOperationsRoundEachResultOnceAtEveryAlignment) {
    // Besides ordinary values these reach the edges of the format: 3.0e38f lies just under the
    // largest float, so products and sums can overflow, 1.0e-30f pushes products towards
    // underflow, pattern 3 is the subnormal 3 * 2^-149, and 0x7FC00000 is a quiet NaN.
    const float scalars[] = {1.5f,
                             -3.25e-3f,
                             0.1f,
                             3.0e38f,
                             1.0e-30f,
                             -0.0f,
                             fromBits(0x00000003u),
                             INFINITY,
                             fromBits(0x7FC00000u)};
    // A fixed seed makes a failure repeatable with the same data.
    Random rng(1);
    for (const ScalarExport& e : kScalarExports) {
        // Steps of one float over 32 bytes visit each of the four float positions within a 16-byte
        // block twice, in both halves of a 32-byte block.
        for (size_t offset = 0; offset < 32; offset += 4) {
            // Lengths 1 to 24 mix short heads, blocks and tails. With a head of 0 to 3 elements
            // the switch at 4104 falls at a total of 4104 to 4107, so the range 4101 to 4110 lies
            // on both sides of it for any head.
            std::vector<size_t> lengths;
            for (size_t n = 1; n <= 24; ++n) lengths.push_back(n);
            lengths.push_back(33);
            // Blocks take the unaligned form from 4104 elements after the head.
            for (size_t n = 4101; n <= 4110; ++n) lengths.push_back(n);
            for (size_t n : lengths) {
                // Mixing the offset into the index spreads the nine scalars: offset 4 with n 7
                // gives 11 % 9 = 2, which is 0.1f. For one n the eight offsets pick eight
                // different scalars, since 4 and 9 share no factor.
                const float val = scalars[(n + offset) % (sizeof scalars / sizeof scalars[0])];
                const std::vector<float> before = randomVector(n, rng);
                Guarded<float> dst(n, offset);
                dst.assign(before);
                e.call(val, dst.data(), static_cast<int32_t>(n));
                // The operand callback ignores its index because one scalar serves the whole
                // vector. ASSERT leaves the test body, so the first miss ends this tier's run
                // instead of flooding the log.
                ASSERT_TRUE(realResultsMatch(
                    e.op, before, [&](size_t) { return val; }, dst.data()))
                    << "tier " << tier() << ", " << e.name << ", offset " << offset << ", n " << n
                    << " (head " << topHead(offset, n) << ")";
                ASSERT_TRUE(dst.intact()) << "tier " << tier() << ", " << e.name << ", n " << n;
            }
        }
    }
}

// The two offsets vary independently, so the source is also misaligned relative to the
// destination: 64 pairs, each with 31 lengths and both exports.
TEST_P(ArithReal, VectorOperationsRoundEachResultOnceAtEveryAlignmentPair) {
    Random rng(2);
    for (const VectorExport& e : kVectorExports) {
        for (size_t dstOffset = 0; dstOffset < 32; dstOffset += 4) {
            for (size_t srcOffset = 0; srcOffset < 32; srcOffset += 4) {
                // A head of up to three elements moves the streaming switch to a total length of
                // 1032 to 1035, and the range 1028 to 1037 has lengths below and above each of
                // those.
                std::vector<size_t> lengths;
                for (size_t n = 1; n <= 20; ++n) lengths.push_back(n);
                lengths.push_back(33);
                // Streaming stores from 1032 elements after the head.
                for (size_t n = 1028; n <= 1037; ++n) lengths.push_back(n);
                for (size_t n : lengths) {
                    const std::vector<float> before = randomVector(n, rng);
                    // Kept apart from src so that the operand can be checked after the call as
                    // well as used for the reference.
                    const std::vector<float> operand = randomVector(n, rng);
                    Guarded<float> dst(n, dstOffset), src(n, srcOffset);
                    dst.assign(before);
                    src.assign(operand);
                    e.call(src.data(), dst.data(), static_cast<int32_t>(n));
                    ASSERT_TRUE(realResultsMatch(
                        e.op, before, [&](size_t i) { return operand[i]; }, dst.data()))
                        << "tier " << tier() << ", " << e.name << ", dst offset " << dstOffset
                        << ", src offset " << srcOffset << ", n " << n;
                    // The source must come back untouched. Comparing bits rather than floats
                    // matters because a NaN never equals itself and -0.0f equals 0.0f.
                    for (size_t i = 0; i < n; ++i)
                        ASSERT_EQ(bits(src[i]), bits(operand[i])) << "operand changed at " << i;
                    ASSERT_TRUE(dst.intact() && src.intact())
                        << "tier " << tier() << ", " << e.name << ", n " << n;
                }
            }
        }
    }
}

// Source and destination are the same address here, so subtraction yields x - x and multiplication
// x * x. Each element has to be read as both operands before its result is stored.
TEST_P(ArithReal, VectorOperationsWithTheDestinationAsOperand) {
    Random rng(3);
    for (const VectorExport& e : kVectorExports) {
        for (size_t offset = 0; offset < 32; offset += 4) {
            // 1031 stays below the streaming switch with any head, while 1040 still leaves at
            // least 1037 elements after a head of three and so lies above it.
            for (size_t n : {1u, 5u, 9u, 40u, 1031u, 1040u, 3000u}) {
                const std::vector<float> before = randomVector(n, rng);
                Guarded<float> dst(n, offset);
                dst.assign(before);
                e.call(dst.data(), dst.data(), static_cast<int32_t>(n));
                ASSERT_TRUE(realResultsMatch(
                    e.op, before, [&](size_t i) { return before[i]; }, dst.data()))
                    << "tier " << tier() << ", " << e.name << ", offset " << offset << ", n " << n;
                ASSERT_TRUE(dst.intact());
            }
        }
    }
}

// ADDSS of two floats' bits, by the instruction itself.
__attribute__((target("sse"))) uint32_t addssOf(uint32_t first, uint32_t second) {
    // In AT&T operand order the last operand is the destination, so xmm0, loaded with first, is
    // the instruction's first operand. The values travel as integers in memory, so no
    // floating-point move by the compiler can quiet a signalling NaN beforehand.
    __asm__("movss %0, %%xmm0\n\tmovss %1, %%xmm1\n\taddss %%xmm1, %%xmm0\n\tmovss %%xmm0, %0"
            : "+m"(first) : "m"(second) : "xmm0", "xmm1");
    return first;
}

// The SSE tiers take the destination's element as the first operand, so of
// two NaNs the destination's comes back (quieted), on every path of the
// kernels: the head, the aligned and the unaligned blocks, the streamed
// blocks and the tail. (Tier 0 follows the x87's rule for two NaNs.)
TEST_P(ArithReal, TwoNanOperandsGiveTheDestinationsNanOnEveryPath) {
    // This skip comes before addssOf, so a tier 0 run does not execute the SSE instruction in it.
    if (tier() == 0) GTEST_SKIP() << "the x87 chooses between two NaNs by their significands";
    // Bit 0x00400000 marks a quiet NaN. The first pattern has it and the second does not, so
    // 0xFF800002 must come back as 0xFFC00002. The low bits differ from those of the operand
    // patterns, which shows whose NaN was returned.
    const uint32_t dstNan = 0x7FC00001u, dstSignalling = 0xFF800002u;
    const uint32_t operandNan = 0xFFC12345u, operandSignalling = 0x7F812345u;
    // The processor's own rule, by one instruction (emulators may differ).
    if (addssOf(dstSignalling, operandNan) != (dstSignalling | 0x00400000u))
        GTEST_SKIP() << "this processor (or emulator) does not return the first of two NaNs";
    // 1040 passes the streaming switch of the vector kernels and 4200 the 4104-element switch of
    // the scalar ones, even after a head of three elements.
    for (size_t n : {1u, 7u, 9u, 16u, 33u, 1040u, 4200u}) {
        for (size_t dstOffset = 0; dstOffset < 32; dstOffset += 4) {
            // Keeps the source 12 bytes away from the destination modulo 16, so the two are never
            // on a 16-byte boundary together: offset 24 gives 36 % 32 = 4.
            const size_t srcOffset = (dstOffset + 12) % 32;
            std::vector<float> before(n), operand(n);
            for (size_t i = 0; i < n; ++i) {
                // The periods 2 and 3 bring all four pairings of quiet and signalling within the
                // first four elements: both signalling at 0, both quiet at 1, then one of each
                // kind at 2 and 3.
                before[i] = fromBits(i % 2 ? dstNan : dstSignalling);
                operand[i] = fromBits(i % 3 ? operandNan : operandSignalling);
            }
            for (const ScalarExport& e : kScalarExports) {
                Guarded<float> dst(n, dstOffset);
                dst.assign(before);
                // operand[0] is the signalling pattern. Should passing it by value quiet it, the
                // expectation still holds, because the result must carry the destination's NaN.
                e.call(operand[0], dst.data(), static_cast<int32_t>(n));
                // The OR sets the quiet bit and changes nothing in a NaN that is already quiet, so
                // one expression covers both destination patterns.
                for (size_t i = 0; i < n; ++i)
                    ASSERT_EQ(bits(dst[i]), bits(before[i]) | 0x00400000u)
                        << "tier " << tier() << ", " << e.name << ", n " << n << ", offset " << dstOffset
                        << ", index " << i;
            }
            for (const VectorExport& e : kVectorExports) {
                Guarded<float> dst(n, dstOffset), src(n, srcOffset);
                dst.assign(before);
                src.assign(operand);
                e.call(src.data(), dst.data(), static_cast<int32_t>(n));
                for (size_t i = 0; i < n; ++i)
                    ASSERT_EQ(bits(dst[i]), bits(before[i]) | 0x00400000u)
                        << "tier " << tier() << ", " << e.name << ", n " << n << ", dst offset " << dstOffset
                        << ", index " << i;
            }
        }
    }
}

// Exact small integers fix the operand order without the reference code: 5 - 1 gives 4, where
// swapped operands would give -4.
TEST_P(ArithReal, SubtractionsTakeTheOperandFromTheDestination) {
    float one[] = {5.0f};
    zebsbSub1(1.0f, one, 1);
    EXPECT_EQ(one[0], 4.0f) << "tier " << tier();
    float dst[] = {5.0f};
    const float val[] = {1.0f};
    zebsbSub2(val, dst, 1);
    EXPECT_EQ(dst[0], 4.0f) << "tier " << tier();
}

// Selects the reference for the vector product by tier, since the x87 and SSE kernels round at
// different points and may differ in the last bits.
class ArithComplex : public zebtest::TierTest {
   protected:
    // What this tier computes for one element of zebcbMpy2.
    FloatComplex expectedProduct(FloatComplex a, FloatComplex b) const {
        // The x87 precision is read on each call, so the reference follows the setting in force
        // when the test checks its results.
        return tier() == 0 ? x87Product(a, b, zebtest::x87PrecisionBits()) : sseProduct(a, b);
    }
};
ZEB_INSTANTIATE_TIERS(ArithComplex);

::testing::AssertionResult sameComplex(FloatComplex got, FloatComplex expected) {
    // Stricter than comparing with ==: zeros of opposite sign count as different, and NaNs match
    // only with identical bits.
    if (bits(got.re) == bits(expected.re) && bits(got.im) == bits(expected.im))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.re << ", " << got.im << ") = (" << hexBits(got.re) << ", "
           << hexBits(got.im) << "), expected (" << expected.re << ", " << expected.im << ") = ("
           << hexBits(expected.re) << ", " << hexBits(expected.im) << ")";
}

std::vector<FloatComplex> randomComplex(size_t n, Random& rng) {
    std::vector<FloatComplex> v(n);
    // Brace initialisation evaluates left to right, so the real part is always drawn first. As
    // plain function arguments the two draws would have no fixed order.
    for (FloatComplex& c : v) c = FloatComplex{complexFactor(rng), complexFactor(rng)};
    return v;
}

TEST_P(ArithComplex, VectorProductFollowsTheTiersRoundingAtEveryAlignmentPair) {
    Random rng(4);
    // An element is 8 bytes, so from offsets such as 4 or 12 no whole number of elements reaches a
    // 16-byte boundary. These offsets therefore test destinations that a head cannot align.
    for (size_t dstOffset = 0; dstOffset < 32; dstOffset += 4) {
        for (size_t srcOffset = 0; srcOffset < 32; srcOffset += 4) {
            std::vector<size_t> lengths;
            for (size_t n = 1; n <= 13; ++n) lengths.push_back(n);
            // Prefetching from 516 elements on.
            for (size_t n : {515u, 516u, 517u, 519u}) lengths.push_back(n);
            for (size_t n : lengths) {
                const std::vector<FloatComplex> before = randomComplex(n, rng);
                const std::vector<FloatComplex> operand = randomComplex(n, rng);
                Guarded<FloatComplex> dst(n, dstOffset), src(n, srcOffset);
                dst.assign(before);
                src.assign(operand);
                zebcbMpy2(src.data(), dst.data(), static_cast<int32_t>(n));
                // The destination's old value is the first factor and the source element the
                // second, matching the order the reference expects.
                for (size_t i = 0; i < n; ++i)
                    ASSERT_TRUE(sameComplex(dst[i], expectedProduct(before[i], operand[i])))
                        << "tier " << tier() << ", dst offset " << dstOffset << ", src offset "
                        << srcOffset << ", n " << n << ", index " << i << ", (" << before[i].re
                        << ", " << before[i].im << ") * (" << operand[i].re << ", " << operand[i].im
                        << ")";
                ASSERT_TRUE(dst.intact() && src.intact()) << "tier " << tier() << ", n " << n;
            }
        }
    }
}

// Both result parts need both old parts, so neither may be stored before the other has been
// computed. (1, 2) squared is (-3, 4); reusing the new real part would give an imaginary part of
// -12.
TEST_P(ArithComplex, VectorProductWithTheDestinationAsOperandSquares) {
    Random rng(5);
    for (size_t offset = 0; offset < 32; offset += 4) {
        // 600 elements also take the in-place case past the prefetching switch at 516.
        for (size_t n : {1u, 4u, 7u, 600u}) {
            const std::vector<FloatComplex> before = randomComplex(n, rng);
            Guarded<FloatComplex> dst(n, offset);
            dst.assign(before);
            zebcbMpy2(dst.data(), dst.data(), static_cast<int32_t>(n));
            for (size_t i = 0; i < n; ++i)
                ASSERT_TRUE(sameComplex(dst[i], expectedProduct(before[i], before[i])))
                    << "tier " << tier() << ", offset " << offset << ", n " << n << ", index " << i;
            ASSERT_TRUE(dst.intact());
        }
    }
}

// (1 + 2^-12, 1) squared: the exact real part 2^-11 + 2^-24 is a float. Held
// exactly in an x87 register of 53 or 64 bits, tier 0 rounds it once and
// keeps it. At 24 bits the first product 1 + 2^-11 + 2^-24 is a tie that
// rounds to even, 1 + 2^-11, as the SSE tiers round every product, and the
// real part becomes 2^-11. The imaginary part 2 + 2^-11 is exact everywhere.
TEST_P(ArithComplex, DocumentedRoundingDifferenceBetweenTiers) {
    const FloatComplex value{1.0f + ldexpf(1.0f, -12), 1.0f};
    // Rounding each product happens for either of two reasons, an SSE tier or an x87 set to 24
    // bits, and both lead to the same expected real part.
    const bool roundsEachProduct = tier() != 0 || zebtest::x87PrecisionBits() == 24;
    const float expectedRe =
        roundsEachProduct ? ldexpf(1.0f, -11) : ldexpf(1.0f, -11) + ldexpf(1.0f, -24);
    const float expectedIm = 2.0f + ldexpf(1.0f, -11);
    // One element runs the single-element path of the SSE tiers, four and
    // more the blocks.
    for (size_t n : {1u, 3u, 4u, 5u, 8u}) {
        // The product overwrites its destination, so the two call forms need separate buffers: one
        // multiplied by src, the other by itself.
        std::vector<FloatComplex> separate(n, value), same(n, value);
        const std::vector<FloatComplex> src(n, value);
        zebcbMpy2(src.data(), separate.data(), static_cast<int32_t>(n));
        zebcbMpy2(same.data(), same.data(), static_cast<int32_t>(n));
        for (size_t i = 0; i < n; ++i) {
            EXPECT_TRUE(sameComplex(separate[i], FloatComplex{expectedRe, expectedIm}))
                << "tier " << tier() << ", x87 precision " << zebtest::x87PrecisionBits() << ", n "
                << n << ", index " << i;
            EXPECT_TRUE(sameComplex(same[i], FloatComplex{expectedRe, expectedIm}))
                << "tier " << tier() << ", in place, n " << n << ", index " << i;
        }
    }
}

// Unlike the vector product, zebcMpy is held to the x87 reference in every tier, so
// expectedProduct would be the wrong expectation here.
TEST_P(ArithComplex, ScalarProductRoundsOncePerPartInEveryTier) {
    Random rng(6);
    const int precision = zebtest::x87PrecisionBits();
    for (int k = 0; k < 2000; ++k) {
        const FloatComplex a{complexFactor(rng), complexFactor(rng)};
        const FloatComplex b{complexFactor(rng), complexFactor(rng)};
        // Both orders are computed, and ba is compared with ab bit for bit, so even a last-bit
        // dependence on the order of the factors fails.
        const FloatComplex ab = zebcMpy(a, b), ba = zebcMpy(b, a);
        ASSERT_TRUE(sameComplex(ab, x87Product(a, b, precision)))
            << "tier " << tier() << ", (" << a.re << ", " << a.im << ") * (" << b.re << ", " << b.im
            << ")";
        ASSERT_TRUE(sameComplex(ba, ab)) << "tier " << tier() << ": not commutative";
    }
}

// Over the whole float range, with overflow, underflow, zeros, infinities and
// NaNs, every tier returns the bits of tier 0.
TEST_P(ArithComplex, ScalarProductHasTheSameBitsInEveryTier) {
    Random rng(7);
    for (int k = 0; k < 4000; ++k) {
        const FloatComplex a{randomFloat(rng), randomFloat(rng)};
        const FloatComplex b{randomFloat(rng), randomFloat(rng)};
        // The qualified call reaches the tier 0 function directly, so its result serves as the
        // expectation whichever tier is being tested.
        const FloatComplex got = zebcMpy(a, b), generic = zeb::tier0::zebcMpy(a, b);
        const FloatComplex swapped = zebcMpy(b, a);
        // sameResult decides each part on its own; sameComplex is used only to format both values
        // for the message.
        ASSERT_TRUE(sameResult(got.re, generic.re) && sameResult(got.im, generic.im))
            << "tier " << tier() << ", (" << a.re << ", " << a.im << ") * (" << b.re << ", " << b.im
            << "): " << sameComplex(got, generic).message();
        ASSERT_TRUE(sameResult(swapped.re, got.re) && sameResult(swapped.im, got.im))
            << "tier " << tier() << ": not commutative for (" << a.re << ", " << a.im << ") * ("
            << b.re << ", " << b.im << ")";
    }
}

TEST_P(ArithComplex, ScalarSumRoundsEachPart) {
    Random rng(8);
    for (int k = 0; k < 4000; ++k) {
        const FloatComplex a{randomFloat(rng), randomFloat(rng)};
        const FloatComplex b{randomFloat(rng), randomFloat(rng)};
        const FloatComplex sum = zebcAdd(a, b);
        // The parts do not interact in a sum, so each is checked as a single real addition against
        // the same reference as the vector kernels.
        ASSERT_TRUE(sameResult(sum.re, realReference(RealOp::Add, a.re, b.re)) &&
                    sameResult(sum.im, realReference(RealOp::Add, a.im, b.im)))
            << "tier " << tier() << ", (" << a.re << ", " << a.im << ") + (" << b.re << ", " << b.im
            << ") gave (" << sum.re << ", " << sum.im << ")";
    }
}

}  // namespace
