// Argument checks of the fill, copy and arithmetic exports in every tier:
// the first failing check in the documented order is the one reported, with
// the export's name, the condition text and the unit, and nothing is written.
#include <limits.h>

#include <string>
#include <vector>

#include "arith_reference.h"

namespace {

using arithtest::kMarker;
using zebtest::bits;
using zebtest::fromBits;
using zebtest::Guarded;
using zebtest::ReportRecorder;

// Every vector export as (operand, dst, n); the exports without an operand
// ignore it.
struct Export {
    const char* name;
    const char* operandCondition;  // null for the exports without an operand
    void (*call)(float* operand, float* dst, int32_t n);
};

FloatComplex* complexPtr(float* p) { return reinterpret_cast<FloatComplex*>(p); }

const Export kExports[] = {
    {"zebsbSet", nullptr, [](float*, float* d, int32_t n) { zebsbSet(1.0f, d, n); }},
    {"zebcbSet", nullptr,
     [](float*, float* d, int32_t n) { zebcbSet(1.0f, 2.0f, complexPtr(d), n); }},
    {"zebcbZero", nullptr, [](float*, float* d, int32_t n) { zebcbZero(complexPtr(d), n); }},
    {"zebsbCopy", "src==0", [](float* s, float* d, int32_t n) { zebsbCopy(s, d, n); }},
    {"zebcbCopy", "src==0",
     [](float* s, float* d, int32_t n) { zebcbCopy(complexPtr(s), complexPtr(d), n); }},
    {"zebsbAdd1", nullptr, [](float*, float* d, int32_t n) { zebsbAdd1(1.0f, d, n); }},
    {"zebsbSub1", nullptr, [](float*, float* d, int32_t n) { zebsbSub1(1.0f, d, n); }},
    {"zebsbMpy1", nullptr, [](float*, float* d, int32_t n) { zebsbMpy1(3.0f, d, n); }},
    {"zebsbSub2", "val==0", [](float* v, float* d, int32_t n) { zebsbSub2(v, d, n); }},
    {"zebsbMpy2", "src==0", [](float* s, float* d, int32_t n) { zebsbMpy2(s, d, n); }},
    {"zebcbMpy2", "src==0",
     [](float* s, float* d, int32_t n) { zebcbMpy2(complexPtr(s), complexPtr(d), n); }},
};

struct Scenario {
    const char* what;
    int32_t n;
    bool operandNull, dstNull;
    // Expected condition: "n<=0", "dst==0", "operand" (the export's operand
    // text) or null for a valid call.
    const char* condition;
};

const Scenario kScenarios[] = {
    {"n = 0", 0, false, false, "n<=0"},
    {"n = -1", -1, false, false, "n<=0"},
    {"n = INT32_MIN", INT32_MIN, false, false, "n<=0"},
    {"n = 0, every pointer null", 0, true, true, "n<=0"},
    {"null dst", 4, false, true, "dst==0"},
    {"null operand", 4, true, false, "operand"},
    {"null operand and null dst", 4, true, true, "operand"},
    {"valid", 4, false, false, nullptr},
};

class ArithChecks : public zebtest::TierTest {};
ZEB_INSTANTIATE_TIERS(ArithChecks);

TEST_P(ArithChecks, FirstFailingCheckIsReportedAndNothingIsWritten) {
    for (const Export& e : kExports) {
        for (const Scenario& s : kScenarios) {
            // An operand check only exists for the exports with an operand.
            if (s.operandNull && !s.dstNull && e.operandCondition == nullptr) continue;
            const char* condition = s.condition;
            if (condition != nullptr && std::string(condition) == "operand")
                condition = e.operandCondition != nullptr ? e.operandCondition : "dst==0";

            // Room for the complex exports too: 4 complex elements.
            Guarded<float> operand(8), dst(8);
            for (size_t i = 0; i < 8; ++i) {
                operand[i] = 2.0f + static_cast<float>(i);
                dst[i] = fromBits(kMarker);
            }
            zebTestSetStatus(0);
            ReportRecorder recorder;
            e.call(s.operandNull ? nullptr : operand.data(), s.dstNull ? nullptr : dst.data(), s.n);

            const std::string where =
                "tier " + std::to_string(tier()) + ", " + e.name + ", " + s.what;
            if (condition == nullptr) {
                EXPECT_TRUE(recorder.expectNone()) << where;
                continue;
            }
            EXPECT_TRUE(recorder.expectOnly(e.name, condition, "zebarith")) << where;
            EXPECT_EQ(zebTestGetStatus(), -5) << where;
            for (size_t i = 0; i < 8; ++i) {
                EXPECT_EQ(bits(dst[i]), kMarker) << where << ": dst written at " << i;
                EXPECT_EQ(operand[i], 2.0f + static_cast<float>(i)) << where << ": operand written";
            }
            EXPECT_TRUE(dst.intact() && operand.intact()) << where;
        }
    }
}

// The FFT scales its inverse through the same tier's zebsbMpy1 with 2n
// floats; the direct entry points check and compute like the exports.
TEST_P(ArithChecks, TierEntryOfTheScalarProductIsReachableDirectly) {
    void(ZEBAPI* const mpy1[])(float, float*, int32_t) = {
        zeb::tier0::zebsbMpy1, zeb::tier4::zebsbMpy1, zeb::tier5::zebsbMpy1};
    const int tiers[] = {0, 4, 5};
    for (int k = 0; k < 3; ++k) {
        if (tiers[k] != tier()) continue;
        std::vector<float> samples(16, 3.0f);
        ReportRecorder recorder;
        mpy1[k](0.125f, samples.data(), 16);
        EXPECT_TRUE(recorder.expectNone());
        for (float x : samples) EXPECT_EQ(x, 0.375f) << "tier " << tier();
        mpy1[k](0.125f, nullptr, 16);
        EXPECT_TRUE(recorder.expectOnly("zebsbMpy1", "dst==0", "zebarith")) << "tier " << tier();
    }
}

}  // namespace
