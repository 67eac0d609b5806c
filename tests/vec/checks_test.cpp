// The argument checks of the thresholds and extrema: the first failed check is
// reported, nothing is written, and the extrema return 0.0.
#include <functional>

#include "vec_test_support.h"

namespace {

using zebtest::bits;
using zebtest::Guarded;
using zebtest::ReportRecorder;

// Gives the exports one signature, so a single loop can check them all; the void ones return 0u to
// satisfy the same result check.
struct Call {
    const char* funcName;
    // Runs the export on `vec`, returning its result as bits (0 for void).
    std::function<uint32_t(void* vec, int32_t len)> run;
};
// Both thresholds are floors above the test data, so a call that wrongly went ahead would raise
// the elements and show up in the buffer comparison.
const Call kCalls[] = {
    {"zebsbThresh1",
     [](void* v, int32_t n) { zebsbThresh1(static_cast<float*>(v), n, 1e30f, THRESH_LT); return 0u; }},
    {"zebwbThresh1",
     [](void* v, int32_t n) { zebwbThresh1(static_cast<int16_t*>(v), n, 32767, THRESH_LT); return 0u; }},
    {"zebsMax", [](void* v, int32_t n) { return bits(zebsMax(static_cast<const float*>(v), n)); }},
    {"zebsMin", [](void* v, int32_t n) { return bits(zebsMin(static_cast<const float*>(v), n)); }},
};

class VecArgumentChecks : public zebtest::TierTest {};
ZEB_INSTANTIATE_TIERS(VecArgumentChecks);

TEST_P(VecArgumentChecks, FirstFailedCheckIsReportedAndNothingWritten) {
    struct Bad {
        int32_t len;
        bool nullVec;
        const char* condition;
    };
    // With length 0 and a null vector both checks would fail, and the expected text fixes that the
    // length is tested first. Lengths 5 and 1 get past it and reach the null check.
    const Bad cases[] = {{0, true, "len<=0"},  {0, false, "len<=0"},   {-1, false, "len<=0"},
                         {INT32_MIN, true, "len<=0"}, {5, true, "vec==0"}, {1, true, "vec==0"}};
    for (const Call& call : kCalls) {
        for (const Bad& b : cases) {
            Guarded<uint32_t> buf(8, 4);
            for (size_t i = 0; i < 8; ++i) buf[i] = 0x40490FDBu + static_cast<uint32_t>(i);
            // A new recorder for each call empties the list, so expectOnly counts this call's
            // reports alone.
            ReportRecorder recorder;
            const uint32_t result = call.run(b.nullVec ? nullptr : buf.data(), b.len);
            EXPECT_TRUE(recorder.expectOnly(call.funcName, b.condition, "zebvec"))
                << "tier " << tier() << " " << call.funcName << " len " << b.len
                << (b.nullVec ? " null vec" : "");
            // Comparing bits demands +0.0; a result of -0.0 would fail.
            EXPECT_EQ(result, 0u) << "tier " << tier() << " " << call.funcName << " len " << b.len;
            for (size_t i = 0; i < 8; ++i)
                EXPECT_EQ(buf[i], 0x40490FDBu + static_cast<uint32_t>(i))
                    << "tier " << tier() << " " << call.funcName << " i " << i;
            EXPECT_TRUE(buf.intact());
        }
    }
}

// The calls share one buffer and the thresholds overwrite it, so later calls see changed data.
// That does no harm, as only the absence of reports is checked.
TEST_P(VecArgumentChecks, ValidCallsReportNothing) {
    Guarded<float> buf(3, 0);
    buf.assign({1.0f, 2.0f, 3.0f});
    for (const Call& call : kCalls) {
        ReportRecorder recorder;
        call.run(buf.data(), 3);
        EXPECT_TRUE(recorder.expectNone()) << "tier " << tier() << " " << call.funcName;
    }
}

}  // namespace
