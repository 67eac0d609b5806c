// Every tier computes under the caller's floating-point settings and changes
// none of them: tier 0 and zebcMpy at the x87 precision and rounding in
// force, the SSE kernels under the SSE rounding mode.
#include <vector>

#include "arith_reference.h"

namespace {

using arithtest::complexFactor;
using arithtest::Exact;
using arithtest::exactOf;
using arithtest::exactProduct;
using arithtest::exactSum;
using arithtest::hexBits;
using arithtest::negated;
using arithtest::Random;
using arithtest::Rounding;
using arithtest::roundToBits;
using arithtest::sseProduct;
using arithtest::toFloat;
using arithtest::x87Product;
using zebtest::bits;

uint16_t x87ControlWord() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}
void setX87ControlWord(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }
uint32_t sseControl() {
    uint32_t word;
    __asm__ volatile("stmxcsr %0" : "=m"(word));
    return word;
}
void setSseControl(uint32_t word) { __asm__ volatile("ldmxcsr %0" : : "m"(word)); }

// Sets the x87 precision and rounding (and the SSE rounding when the tier
// uses SSE) for its lifetime. Nothing but the library runs inside it.
class FpEnvironment {
   public:
    FpEnvironment(int precisionBits, Rounding rounding, bool sse)
        : x87_(x87ControlWord()), sse_(sse), mxcsr_(sse ? sseControl() : 0) {
        const uint16_t pc = precisionBits == 24 ? 0 : precisionBits == 53 ? 2 : 3;
        const uint16_t rc = rounding == Rounding::Nearest ? 0
                            : rounding == Rounding::Down  ? 1
                            : rounding == Rounding::Up    ? 2
                                                          : 3;
        setX87ControlWord(static_cast<uint16_t>((x87_ & ~0x0F00) | (pc << 8) | (rc << 10)));
        if (sse_) setSseControl((mxcsr_ & ~0x6000u) | (static_cast<uint32_t>(rc) << 13));
    }
    ~FpEnvironment() {
        setX87ControlWord(x87_);
        if (sse_) setSseControl(mxcsr_);
    }

   private:
    uint16_t x87_;
    bool sse_;
    uint32_t mxcsr_;
};

class ArithFpEnvironment : public zebtest::TierTest {};
ZEB_INSTANTIATE_TIERS(ArithFpEnvironment);

::testing::AssertionResult sameComplex(FloatComplex got, FloatComplex expected) {
    if (bits(got.re) == bits(expected.re) && bits(got.im) == bits(expected.im))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << hexBits(got.re) << ", " << hexBits(got.im) << "), expected ("
           << hexBits(expected.re) << ", " << hexBits(expected.im) << ")";
}

// At 53 bits (the Windows default) the products are still exact in the
// registers and tier 0 rounds each part twice, to 53 bits and to float; at
// 24 bits it rounds like the SSE tiers. The SSE tiers do not depend on it.
TEST_P(ArithFpEnvironment, ComplexProductsFollowTheX87PrecisionInForce) {
    for (int precision : {24, 53, 64}) {
        Random rng(static_cast<uint64_t>(100 + precision));
        const size_t n = 37;
        std::vector<FloatComplex> a(n), b(n);
        for (size_t i = 0; i < n; ++i) {
            a[i] = FloatComplex{complexFactor(rng), complexFactor(rng)};
            b[i] = FloatComplex{complexFactor(rng), complexFactor(rng)};
        }
        a[0] = b[0] = FloatComplex{1.0f + ldexpf(1.0f, -12), 1.0f};
        std::vector<FloatComplex> vectorResult = a, scalarResult(n);
        {
            FpEnvironment environment(precision, Rounding::Nearest, false);
            zebcbMpy2(b.data(), vectorResult.data(), static_cast<int32_t>(n));
            for (size_t i = 0; i < n; ++i) scalarResult[i] = zebcMpy(a[i], b[i]);
        }
        for (size_t i = 0; i < n; ++i) {
            const FloatComplex expected =
                tier() == 0 ? x87Product(a[i], b[i], precision) : sseProduct(a[i], b[i]);
            ASSERT_TRUE(sameComplex(vectorResult[i], expected))
                << "tier " << tier() << ", zebcbMpy2 at " << precision << " bits, index " << i;
            ASSERT_TRUE(sameComplex(scalarResult[i], x87Product(a[i], b[i], precision)))
                << "tier " << tier() << ", zebcMpy at " << precision << " bits, index " << i;
        }
        // The documented case, by hand: 2^-11 + 2^-24 once the first product
        // 1 + 2^-11 + 2^-24 is held exactly, 2^-11 once it is rounded.
        const bool exactProducts = tier() == 0 && precision > 24;
        EXPECT_EQ(vectorResult[0].re,
                  exactProducts ? ldexpf(1.0f, -11) + ldexpf(1.0f, -24) : ldexpf(1.0f, -11))
            << "tier " << tier() << " at " << precision << " bits";
        EXPECT_EQ(scalarResult[0].re,
                  precision > 24 ? ldexpf(1.0f, -11) + ldexpf(1.0f, -24) : ldexpf(1.0f, -11))
            << "tier " << tier() << " at " << precision << " bits";
    }
}

// Exact a op b rounded to float in `mode`; the data keep exponents close
// enough for the exact integer form.
float directedReference(char op, float a, float b, Rounding mode) {
    Exact exact{};
    switch (op) {
        case '+':
            exact = exactSum(exactOf(a), exactOf(b));
            break;
        case '-':
            exact = exactSum(exactOf(a), negated(exactOf(b)));
            break;
        case '*':
            exact = exactProduct(a, b);
            break;
    }
    return toFloat(roundToBits(exact, 24, mode));
}

// Directed rounding: rounding to 53 or 64 bits first and then to float in
// the same direction is the same as rounding once, so every tier gives the
// directly rounded result.
TEST_P(ArithFpEnvironment, RealOperationsRoundInTheCallersMode) {
    struct Case {
        const char* name;
        char op;
        void(ZEBAPI* scalar)(float, float*, int32_t);
        void(ZEBAPI* vector)(const float*, float*, int32_t);
    };
    const Case cases[] = {{"zebsbAdd1", '+', zebsbAdd1, nullptr},
                          {"zebsbSub1", '-', zebsbSub1, nullptr},
                          {"zebsbMpy1", '*', zebsbMpy1, nullptr},
                          {"zebsbSub2", '-', nullptr, zebsbSub2},
                          {"zebsbMpy2", '*', nullptr, zebsbMpy2}};
    Random rng(9);
    for (Rounding mode : {Rounding::Zero, Rounding::Up, Rounding::Down, Rounding::Nearest}) {
        for (const Case& c : cases) {
            for (size_t n : {7u, 45u}) {
                // The scalar exports see operand[i] == val for every i.
                const float val = complexFactor(rng);
                std::vector<float> dst(n), operand(n);
                for (size_t i = 0; i < n; ++i) {
                    dst[i] = complexFactor(rng) * 8.0f;
                    operand[i] = c.scalar != nullptr ? val : complexFactor(rng);
                }
                std::vector<float> result = dst;
                {
                    FpEnvironment environment(zebtest::x87PrecisionBits(), mode, tier() != 0);
                    if (c.scalar != nullptr)
                        c.scalar(val, result.data(), static_cast<int32_t>(n));
                    else
                        c.vector(operand.data(), result.data(), static_cast<int32_t>(n));
                }
                for (size_t i = 0; i < n; ++i) {
                    const float expected = directedReference(c.op, dst[i], operand[i], mode);
                    ASSERT_EQ(bits(result[i]), bits(expected))
                        << "tier " << tier() << ", " << c.name << ", mode "
                        << static_cast<int>(mode) << ", index " << i << ": " << dst[i] << " with "
                        << operand[i] << " gave " << hexBits(result[i]) << ", expected "
                        << hexBits(expected);
                }
            }
        }
    }
}

// No export leaves the x87 control word or the SSE control bits changed.
TEST_P(ArithFpEnvironment, ControlWordsAreLeftAsTheyWere) {
    const uint16_t x87Before = x87ControlWord();
    const bool sse = tier() != 0;
    const uint32_t sseBefore = sse ? sseControl() : 0;
    std::vector<float> v(300, 1.5f), w(300, 2.5f);
    std::vector<FloatComplex> c(150, FloatComplex{1.0f, 2.0f});
    zebsbSet(3.0f, v.data(), 300);
    zebcbZero(c.data(), 150);
    zebcbSet(1.0f, -1.0f, c.data(), 150);
    zebsbCopy(w.data(), v.data(), 300);
    zebcbCopy(c.data(), c.data(), 150);
    zebsbAdd1(1.0f, v.data(), 300);
    zebsbSub1(1.0f, v.data(), 300);
    zebsbMpy1(3.0f, v.data(), 300);
    zebsbSub2(w.data(), v.data(), 300);
    zebsbMpy2(w.data(), v.data(), 300);
    zebcbMpy2(c.data(), c.data(), 150);
    const FloatComplex sum = zebcAdd(c[0], c[1]), product = zebcMpy(c[0], c[1]);
    EXPECT_EQ(x87ControlWord(), x87Before) << "tier " << tier();
    // Only the control bits: the exception flags are the arithmetic's own.
    if (sse) {
        EXPECT_EQ(sseControl() & ~0x3Fu, sseBefore & ~0x3Fu) << "tier " << tier();
    }
    // c[0] = c[1] = (1, -1)^2 = (0, -2).
    EXPECT_EQ(sum.im, -4.0f);
    EXPECT_EQ(product.re, -4.0f);
}

}  // namespace
