// Tier 5's wide kernels against its SSE2 kernels, bit for bit: every export
// the wide path covers, over tables of input classes, every length from 1 to
// 100 and a set of long ones, every alignment of the vectors, and every
// MXCSR setting a caller may hold (flush-to-zero, denormals-are-zero, the
// four rounding modes) with the x87 at 24 and 64 bits.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../cvrt/fp_state.h"
#include "zeb_test.h"

namespace {

using zebtest::bits;
using zebtest::fromBits;

// ---- The exports and their operands -----------------------------------------

// One export of the wide path: `a` is the vector it writes in place; `b`,
// when it has one, its source; `s` the scalar where it takes one.
struct WideOperation {
    const char* name;
    bool hasSource;
    bool hasScalar;
    void (*run)(float* a, const float* b, float s, int n);
};

// The complex exports take the vectors' floats in pairs (n / 2 elements).
FloatComplex* complexAt(float* p) { return reinterpret_cast<FloatComplex*>(p); }
const FloatComplex* complexAt(const float* p) { return reinterpret_cast<const FloatComplex*>(p); }

const WideOperation kWideOperations[] = {
    {"zebsbLg1", false, false, [](float* a, const float*, float, int n) { zebsbLg1(a, n); }},
    {"zebsbExp1", false, false, [](float* a, const float*, float, int n) { zebsbExp1(a, n); }},
    {"zebsbSet", false, true, [](float* a, const float*, float s, int n) { zebsbSet(s, a, n); }},
    {"zebcbSet", false, true,
     [](float* a, const float*, float s, int n) { if (n / 2 > 0) zebcbSet(s, -s, complexAt(a), n / 2); }},
    {"zebcbZero", false, false,
     [](float* a, const float*, float, int n) { if (n / 2 > 0) zebcbZero(complexAt(a), n / 2); }},
    {"zebsbCopy", true, false, [](float* a, const float* b, float, int n) { zebsbCopy(b, a, n); }},
    {"zebcbCopy", true, false,
     [](float* a, const float* b, float, int n) { if (n / 2 > 0) zebcbCopy(complexAt(b), complexAt(a), n / 2); }},
    {"zebsbAdd1", false, true, [](float* a, const float*, float s, int n) { zebsbAdd1(s, a, n); }},
    {"zebsbSub1", false, true, [](float* a, const float*, float s, int n) { zebsbSub1(s, a, n); }},
    {"zebsbMpy1", false, true, [](float* a, const float*, float s, int n) { zebsbMpy1(s, a, n); }},
    {"zebsbSub2", true, false, [](float* a, const float* b, float, int n) { zebsbSub2(b, a, n); }},
    {"zebsbMpy2", true, false, [](float* a, const float* b, float, int n) { zebsbMpy2(b, a, n); }},
    {"zebcbMpy2", true, false,
     [](float* a, const float* b, float, int n) { if (n / 2 > 0) zebcbMpy2(complexAt(b), complexAt(a), n / 2); }},
    {"zebsbThresh1 (THRESH_LT)", false, true, [](float* a, const float*, float s, int n) { zebsbThresh1(a, n, s, THRESH_LT); }},
    {"zebsbThresh1 (THRESH_GT)", false, true, [](float* a, const float*, float s, int n) { zebsbThresh1(a, n, s, THRESH_GT); }},
};

// The scalars tried with exports that take one.
const uint32_t kScalarBits[] = {0x3E800000u /*0.25*/, 0xC0490FDBu /*-pi*/, 0x80000000u /*-0*/,
                                0x7F800000u /*+inf*/, 0x7FC00001u /*NaN*/, 0x00000003u /*subnormal*/};

// ---- Input classes ------------------------------------------------------------

// Values where the kernels change course: signed zeros, infinities, quiet and
// signalling NaNs with payloads and signs, subnormals, the ends of the normal
// range, and the exponential's screening thresholds with their neighbours.
const uint32_t kSpecialBits[] = {
    0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00000u, 0x7F800001u,
    0xFF800001u, 0x7FA00000u, 0x7FC12345u, 0x00000001u, 0x80000001u, 0x007FFFFFu, 0x807FFFFFu,
    0x00400000u, 0x00800000u, 0x80800000u, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x3F800000u, 0xBF800000u,
    0x3F3504F2u, 0x3F3504F3u, 0x3F3504F1u, 0x322BCC76u, 0x322BCC77u, 0x322BCC78u, 0xB22BCC77u,
    0xB22BCC78u, 0x42AE3332u, 0x42AE3333u, 0x42AE3334u, 0xC2AEAC49u, 0xC2AEAC4Au, 0xC2AEAC4Bu,
    0x42B17218u, 0xC2CE8ED0u, 0xC2AE0000u, 0x42FE0000u, 0x4B400000u, 0xCB400000u,
};

struct Lcg {
    uint32_t state;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    // Uniform in [lo, hi).
    float uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() >> 8) * 0x1p-24f; }
};

struct InputClass {
    const char* name;
    uint32_t (*element)(Lcg& rng);
};

const InputClass kInputClasses[] = {
    // Positive ordinary values over many binades (the logarithm's bulk).
    {"positive", [](Lcg& r) { return bits(fromBits(0x3F800000u + ((r.next() >> 9) & 0x3FFFFFF)) * 0x1p-20f); }},
    // The exponential's working range and a little beyond.
    {"expRange", [](Lcg& r) { return bits(r.uniform(-95.f, 95.f)); }},
    // Ordinary values with a special one at about every fifth place, so that
    // groups of every composition occur.
    {"mixed",
     [](Lcg& r) {
         const uint32_t pick = r.next();
         if ((pick >> 28) < 3) return kSpecialBits[(pick >> 8) % (sizeof kSpecialBits / 4)];
         return bits(r.uniform(-40.f, 40.f));
     }},
    // Specials only.
    {"special", [](Lcg& r) { return kSpecialBits[(r.next() >> 8) % (sizeof kSpecialBits / 4)]; }},
    // Subnormals and the smallest normals, of both signs.
    {"subnormal", [](Lcg& r) { const uint32_t x = r.next(); return (x & 0x80000000u) | ((x >> 8) & 0x00FFFFFFu); }},
    // Any bit pattern.
    {"anyBits", [](Lcg& r) { return r.next(); }},
};

// ---- Floating-point settings --------------------------------------------------

struct FpSetting {
    uint32_t mxcsr;
    int x87Precision;  // significand bits: 24 or 64
};

std::vector<FpSetting> allSettings() {
    std::vector<FpSetting> settings;
    const uint32_t mask = cvrttest::mxcsrMask();
    for (uint32_t rounding = 0; rounding < 4; ++rounding)
        for (uint32_t ftz = 0; ftz < 2; ++ftz)
            for (uint32_t daz = 0; daz < 2; ++daz) {
                const uint32_t mxcsr = 0x1F80u | (rounding << 13) | (ftz << 15) | (daz << 6);
                if ((mxcsr & ~mask) != 0) continue;  // no DAZ on this processor
                settings.push_back({mxcsr, 64});
                if (rounding == 0 && ftz == 0 && daz == 0) settings.push_back({mxcsr, 24});
            }
    return settings;
}

uint16_t readX87Control() {
    uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
void writeX87Control(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

// Runs `call` under the setting and restores the caller's state.
template <typename Call>
void underSetting(const FpSetting& setting, Call call) {
    const uint32_t savedMxcsr = cvrttest::readMxcsr();
    const uint16_t savedCw = readX87Control();
    cvrttest::writeMxcsr(setting.mxcsr);
    writeX87Control(static_cast<uint16_t>((savedCw & ~0x0300u) | (setting.x87Precision == 24 ? 0x0000u : 0x0300u)));
    call();
    writeX87Control(savedCw);
    cvrttest::writeMxcsr(savedMxcsr);
}

// ---- The comparison -------------------------------------------------------------

class WidePathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::vector<int> tiers = zebtest::runnableTiers();
        if (std::find(tiers.begin(), tiers.end(), 5) == tiers.end()) GTEST_SKIP() << "tier 5 does not run here";
        wideBefore_ = zebTestWidePath();
        ASSERT_EQ(zebTestBindTier(5), 1);
    }
    void TearDown() override {
        zebTestSetWidePath(wideBefore_);
        zebTestBindTier(zebtest::nativeTier());
    }

    // Runs `op` on copies of `input` (and `source`) placed `offset` floats
    // past a 32-byte boundary, once per path, and compares the results.
    ::testing::AssertionResult samePaths(const WideOperation& op, const std::vector<uint32_t>& input,
                                         const std::vector<uint32_t>& source, uint32_t scalar,
                                         size_t offset, const FpSetting& setting) {
        const int n = static_cast<int>(input.size());
        std::vector<uint32_t> results[2];
        for (int wide = 0; wide < 2; ++wide) {
            if (zebTestSetWidePath(wide) != 1) return ::testing::AssertionFailure() << "cannot bind path " << wide;
            zebtest::Guarded<uint32_t> a(input.size(), offset * 4);
            zebtest::Guarded<uint32_t> b(source.size(), ((offset * 3) % 8) * 4);
            a.assign(input);
            b.assign(source);
            underSetting(setting, [&] {
                op.run(reinterpret_cast<float*>(a.data()), reinterpret_cast<const float*>(b.data()),
                       fromBits(scalar), n);
            });
            if (!a.intact() || !b.intact())
                return ::testing::AssertionFailure() << op.name << " wrote outside its vectors (path " << wide << ")";
            results[wide] = a.values();
        }
        for (int i = 0; i < n; ++i)
            if (results[0][i] != results[1][i]) {
                char text[256];
                snprintf(text, sizeof text,
                         "%s n=%d offset=%zu mxcsr=%#x x87=%d scalar=%#010x: element %d input %#010x "
                         "source %#010x: SSE2 %#010x, wide %#010x",
                         op.name, n, offset, setting.mxcsr, setting.x87Precision, scalar, i, input[i],
                         source.empty() ? 0u : source[i], results[0][i], results[1][i]);
                return ::testing::AssertionFailure() << text;
            }
        return ::testing::AssertionSuccess();
    }

    int wideBefore_ = 1;
};

std::vector<uint32_t> makeInput(const InputClass& inputClass, int n, uint32_t seed) {
    Lcg rng{seed};
    std::vector<uint32_t> v(static_cast<size_t>(n));
    for (uint32_t& x : v) x = inputClass.element(rng);
    return v;
}

// What the load chose and every test leaves behind: the wide kernels where
// the processor and the system allow them, the SSE2 ones where the suite
// runs with ZEB_TEST_WIDE=0 (which must reach the library, under Wine too).
TEST(WidePathLoad, TheKernelsBoundAreTheProcessorsChoiceOrTheSuitesRequest) {
    if (zebtest::nativeTier() != 5) GTEST_SKIP() << "tier 5 is not this processor's tier";
    const char* request = getenv("ZEB_TEST_WIDE");
    const bool sse2Requested = request != nullptr && request[0] == '0';
    EXPECT_EQ(zebTestBoundTier(), 5);
    EXPECT_EQ(zebTestWidePath(), sse2Requested ? 0 : zebTestWideSupported());
}

TEST_F(WidePathTest, TierFiveBindsTheWideKernelsExactlyWhereTheProcessorHoldsTheAvxState) {
    // The compiler's own reading of CPUID and XGETBV.
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2");
    EXPECT_EQ(zebTestWideSupported(), avx2 ? 1 : 0);
    if (!avx2) {
        EXPECT_EQ(zebTestSetWidePath(1), 0);
        ASSERT_EQ(zebTestBindTier(5), 1);
        EXPECT_EQ(zebTestWidePath(), 0);
        return;
    }
    ASSERT_EQ(zebTestSetWidePath(1), 1);
    ASSERT_EQ(zebTestBindTier(5), 1);
    EXPECT_EQ(zebTestWidePath(), 1);
    ASSERT_EQ(zebTestSetWidePath(0), 1);
    ASSERT_EQ(zebTestBindTier(5), 1);
    EXPECT_EQ(zebTestWidePath(), 0);
}

TEST_F(WidePathTest, EveryLengthAlignmentAndSettingGivesTheSse2Bits) {
    if (!zebTestWideSupported()) GTEST_SKIP() << "no AVX2 state on this processor and system";
    const std::vector<FpSetting> settings = allSettings();
    for (const WideOperation& op : kWideOperations)
        for (const InputClass& inputClass : kInputClasses)
            for (int n = 1; n <= 100; ++n)
                for (size_t offset = 0; offset < 8; ++offset) {
                    const uint32_t seed = static_cast<uint32_t>(n * 131 + offset * 7919 + 1);
                    const std::vector<uint32_t> input = makeInput(inputClass, n, seed);
                    const std::vector<uint32_t> source = op.hasSource ? makeInput(inputClass, n, ~seed) : std::vector<uint32_t>{};
                    for (const FpSetting& setting : settings)
                        for (uint32_t scalar : kScalarBits) {
                            ASSERT_TRUE(samePaths(op, input, source, scalar, offset, setting)) << inputClass.name;
                            if (!op.hasScalar) break;
                        }
                }
}

TEST_F(WidePathTest, LongVectorsGiveTheSse2Bits) {
    if (!zebTestWideSupported()) GTEST_SKIP() << "no AVX2 state on this processor and system";
    // Around the SSE2 kernels' switches to streaming stores and unaligned
    // blocks, and well past them.
    const int lengths[] = {127, 128, 129, 255, 1031, 1032, 1033, 2064, 2065, 2071, 4104, 4112, 4113, 4127, 10007, 65536 + 5};
    const std::vector<FpSetting> settings = allSettings();
    for (const WideOperation& op : kWideOperations)
        for (const InputClass& inputClass : kInputClasses)
            for (int n : lengths)
                for (size_t offset : {size_t{0}, size_t{1}, size_t{3}, size_t{6}}) {
                    const std::vector<uint32_t> input = makeInput(inputClass, n, static_cast<uint32_t>(n + offset));
                    const std::vector<uint32_t> source = op.hasSource ? makeInput(inputClass, n, static_cast<uint32_t>(~n)) : std::vector<uint32_t>{};
                    for (const FpSetting& setting : {settings.front(), settings.back()})
                        ASSERT_TRUE(samePaths(op, input, source, kScalarBits[offset % 6], offset, setting)) << inputClass.name;
                }
}

// The transform: every order up to 16 (beyond 14 the sub-transforms of
// 16384 points are joined by the combination stages), both directions, the
// three orders of input and output, buffers aligned to 16 bytes, to 8 and to
// 4, ordinary and special inputs, under four MXCSR settings.
TEST_F(WidePathTest, FftGivesTheSse2BitsForEveryOrderFlagAndAlignment) {
    if (!zebTestWideSupported()) GTEST_SKIP() << "no AVX2 state on this processor and system";
    const int32_t kinds[] = {FFT_FORWARD, FFT_INVERSE, FFT_INVERSE | FFT_NO_SCALE, FFT_FORWARD | FFT_IN_BITREV,
                             FFT_INVERSE | FFT_OUT_BITREV};
    const std::vector<FpSetting> all = allSettings();
    const FpSetting settings[] = {all.front(), all.back(), {0x1F80u | (2u << 13), 64}, {0x1F80u | (3u << 13), 64}};
    const InputClass* classes[] = {&kInputClasses[1], &kInputClasses[2], &kInputClasses[5]};
    for (int order = 0; order <= 16; ++order) {
        const size_t floats = size_t{2} << order;
        for (const InputClass* inputClass : classes)
            for (int32_t kind : kinds)
                for (size_t offset : {size_t{0}, size_t{8}, size_t{4}}) {
                    if (order > 12 && offset != 0 && inputClass != classes[0]) continue;  // time
                    const std::vector<uint32_t> input =
                        makeInput(*inputClass, static_cast<int>(floats), static_cast<uint32_t>(order * 977 + kind));
                    for (const FpSetting& setting : settings) {
                        std::vector<uint32_t> results[2];
                        for (int wide = 0; wide < 2; ++wide) {
                            ASSERT_EQ(zebTestSetWidePath(wide), 1);
                            zebtest::GuardedBytes block(floats * 4, offset);
                            memcpy(block.data(), input.data(), floats * 4);
                            underSetting(setting, [&] {
                                zebcFft(static_cast<FloatComplex*>(block.data()), order, kind);
                            });
                            ASSERT_TRUE(block.intact()) << "order " << order << " wrote outside, path " << wide;
                            results[wide].resize(floats);
                            memcpy(results[wide].data(), block.data(), floats * 4);
                        }
                        for (size_t i = 0; i < floats; ++i)
                            ASSERT_EQ(results[0][i], results[1][i])
                                << "zebcFft order " << order << " flags " << kind << " offset " << offset
                                << " mxcsr " << std::hex << setting.mxcsr << " class " << inputClass->name
                                << ": float " << std::dec << i << " SSE2 " << std::hex << results[0][i]
                                << ", wide " << results[1][i];
                        if (order > 12 && setting.mxcsr != all.front().mxcsr) break;  // time
                    }
                }
    }
}

}  // namespace
