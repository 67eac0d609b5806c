// The SSE tiers of zebsbFloatToInt set their own rounding mode and must give
// the caller's MXCSR back bit for bit: mode, masks, flush-to-zero,
// denormals-are-zero and the exception flags it had raised. The register is
// read with inline assembly that only runs when the processor has SSE, so
// this file needs no SSE code of its own and builds for any i686.
#include <math.h>
#include <stdio.h>

#include <vector>

#include "fp_state.h"
#include "rounding_reference.h"
#include "zeb_test.h"

namespace {

using namespace cvrttest;
using zebtest::ReportRecorder;

constexpr uint32_t kDefaultMxcsr = 0x1F80;
constexpr uint32_t kDaz = 0x0040;

class FloatToIntMxcsrFpEnvironmentTest : public zebtest::TierTest {
  protected:
    void SetUp() override {
        TierTest::SetUp();
        if (!processorHasSse()) GTEST_SKIP() << "no SSE: the register does not exist";
        saved_ = readMxcsr();
    }
    void TearDown() override {
        if (processorHasSse()) writeMxcsr(saved_);
        TierTest::TearDown();
    }
    // Caller states: each rounding mode, raised flags (the invalid flag among
    // them, which the 32-bit kernels must not mistake for their own),
    // flush-to-zero, an unmasked exception, and denormals-are-zero where the
    // processor has it.
    std::vector<uint32_t> callerStates() const {
        std::vector<uint32_t> states = {kDefaultMxcsr,
                                        kDefaultMxcsr | 0x01,
                                        0x3F80 | 0x20,
                                        0x5F80 | 0x8000,
                                        0x7F80 | 0x3F,
                                        (kDefaultMxcsr & ~0x1000u) | 0x8000 | 0x10};
        if (mxcsrMask() & kDaz) states.push_back(0x5F80 | kDaz | 0x02);
        return states;
    }

  private:
    uint32_t saved_ = kDefaultMxcsr;
};

constexpr int32_t kKernelFlags[] = {0, CVRT_REPORT_OVERFLOW, CVRT_SATURATE,
                                    CVRT_SATURATE | CVRT_REPORT_OVERFLOW};

// Every kernel (width, signedness, plain/check/saturate, report) in every
// mode, over in-range data and over data with out-of-range elements and NaNs.
TEST_P(FloatToIntMxcsrFpEnvironmentTest, CallersRegisterComesBackBitForBit) {
    const std::vector<float> inRange = {2.5f,  -2.5f, 0.7f, -0.7f, 1.5f, 3.0f, -1.0f, 0.5f,
                                        -0.5f, 7.25f, 4.0f, 1.0f,  0.0f, -0.0f, 6.5f, 2.0f,
                                        100.5f, 3.75f, -3.75f};
    // Every value of the list is in range for an unsigned target once its
    // sign is dropped.
    std::vector<float> inRangeUnsigned;
    for (float x : inRange) inRangeUnsigned.push_back(fabsf(x));
    std::vector<float> outOfRange = inRange;
    outOfRange[3] = NAN;
    outOfRange[9] = 1e10f;
    outOfRange[12] = -INFINITY;
    const std::vector<float>* const dataSets[3] = {&inRange, &inRangeUnsigned, &outOfRange};
    const int n = static_cast<int>(inRange.size());
    std::vector<unsigned char> dst(4 * n);
    for (uint32_t caller : callerStates())
        for (const Target& t : kTargets)
            for (int mode : kModes)
                for (int32_t extra : kKernelFlags)
                    for (const std::vector<float>* values : dataSets) {
                        if (values == (t.isUnsigned ? &inRange : &inRangeUnsigned)) continue;
                        const int32_t flags = kModeFlags[mode] | t.flags() | extra;
                        ReportRecorder recorder;
                        writeMxcsr(caller);
                        zebsbFloatToInt(values->data(), dst.data(), n, t.bits, flags);
                        const uint32_t after = readMxcsr();
                        writeMxcsr(kDefaultMxcsr);
                        const uint16_t tags = x87TagWord();
                        char where[96];
                        snprintf(where, sizeof where, "tier %d %s %s flags 0x%X caller 0x%X",
                                 tier(), t.name().c_str(), modeName(mode),
                                 static_cast<unsigned>(flags), static_cast<unsigned>(caller));
                        EXPECT_EQ(after, caller) << where;
                        EXPECT_EQ(tags, 0xFFFF) << where << ": MMX state not released";
                        if (values == &outOfRange) continue;
                        // The flags' rounding, whatever the caller's mode; and a
                        // flag the caller raised is no out-of-range element.
                        EXPECT_TRUE(recorder.expectNone()) << where;
                        for (int k = 0; k < n; ++k)
                            EXPECT_EQ(readElement(dst.data(), k, t),
                                      referenceRound((*values)[k], mode))
                                << where << " element " << k;
                    }
}

TEST_P(FloatToIntMxcsrFpEnvironmentTest, RejectedCallsLeaveTheRegisterAlone) {
    const float source[2] = {1.0f, 2.0f};
    unsigned char dst[8] = {};
    for (uint32_t caller : callerStates()) {
        ReportRecorder recorder;
        writeMxcsr(caller);
        zebsbFloatToInt(source, dst, 0, 12, CVRT_ROUND_NEAREST | CVRT_ROUND_UP);
        const uint32_t after = readMxcsr();
        writeMxcsr(kDefaultMxcsr);
        EXPECT_EQ(after, caller) << "tier " << tier();
        EXPECT_EQ(recorder.reports().size(), 3u);
    }
}

ZEB_INSTANTIATE_TIERS(FloatToIntMxcsrFpEnvironmentTest);

}  // namespace
