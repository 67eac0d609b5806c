// zebsbFloatToInt in every tier against an exact integer reference: the
// argument checks, rounding at every threshold, saturation, the reports each
// tier makes, and results that do not depend on alignment or length.
#include <math.h>
#include <stdio.h>

#include <vector>

#include "fp_state.h"
#include "rounding_reference.h"
#include "zeb_test.h"

namespace {

using namespace cvrttest;
using zebtest::Guarded;
using zebtest::ReportRecorder;

constexpr const char* kFunc = "zebsbFloatToInt";
constexpr const char* kUnit = "zebcvrts";
// The one text the SSE tiers use for an out-of-range element, whatever its sign; tier 0 uses it
// for everything but a negative result with an unsigned target.
constexpr const char* kExceeds = "A float exceeds an integer";
constexpr const char* kNegative = "A negative float cannot be converted to unsigned";
// Destinations are filled with this byte before a call, so an element that was not written still
// reads as 0x55 bytes: 0x5555 for a 16-bit element.
constexpr unsigned char kFill = 0x55;
// The counting loops stop at the failure after this many, the 21st, because a broken kernel would
// otherwise print thousands of lines.
constexpr int kMaxFailures = 20;

// The flag combinations beside the rounding bit and the signedness; with the
// rounding bit they pick every kernel of the SSE tiers.
constexpr int32_t kExtras[] = {0, CVRT_REPORT_OVERFLOW, CVRT_SATURATE,
                               CVRT_SATURATE | CVRT_REPORT_OVERFLOW};
// The two combinations that ask for reports, for tests whose point is how many reports a call
// makes.
constexpr int32_t kReportingExtras[] = {CVRT_REPORT_OVERFLOW, CVRT_SATURATE | CVRT_REPORT_OVERFLOW};

// What the reference says about one element. `low` is set only when the rounded value lies below
// the minimum, so a NaN is out of range without being low.
struct Expected {
    bool inRange;
    bool low;
    int64_t value;  // R, or the limit a saturating conversion stores
};

Expected expectFor(float x, const Target& t, int mode) {
    if (isNan(x)) return {false, false, t.max()};
    const int64_t r = referenceRound(x, mode);
    if (r < t.min()) return {false, true, t.min()};
    if (r > t.max()) return {false, false, t.max()};
    return {true, false, r};
}

// Nine significant digits tell any two floats apart, and the bit pattern adds what decimal text
// can hide, such as the payload of a NaN.
std::string show(float x) {
    char text[64];
    snprintf(text, sizeof text, "%.9g (0x%08X)", static_cast<double>(x),
             static_cast<unsigned>(floatBits(x)));
    return text;
}

// The text ends with the value itself, so a failed check can append its own words directly after
// it.
std::string where(int tier, const Target& t, int mode, int32_t flags, int k, float x) {
    char text[96];
    snprintf(text, sizeof text, "tier %d %s %s flags 0x%X element %d x = ", tier,
             t.name().c_str(), modeName(mode), static_cast<unsigned>(flags), k);
    return text + show(x);
}

// `mode` is an index into kModeFlags, not a flag; passing a CVRT_ROUND bit here would read outside
// the intended entry.
int32_t flagsFor(const Target& t, int mode, int32_t extra) {
    return kModeFlags[mode] | t.flags() | extra;
}

// Element k after a conversion into a destination pre-filled with kFill.
::testing::AssertionResult elementIsRight(int tier, const Target& t, int mode, int32_t flags,
                                          float x, const void* dst, int k) {
    // Three outcomes are possible. An in-range or saturated element must hold the reference value,
    // an out-of-range one without saturation must be untouched in tier 0, and in the SSE tiers
    // that last case accepts whatever was stored. The fill bytes must be in place before the
    // conversion, or the second check means nothing.
    const Expected e = expectFor(x, t, mode);
    const int64_t got = readElement(dst, k, t);
    // For example 300 to signed 8 bits is compared with 127 when the saturate flag is set, and
    // falls through to the untouched check when it is not.
    if (e.inRange || (flags & CVRT_SATURATE)) {
        // The SSE tiers saturate a NaN to either limit, depending on the path.
        const bool right = got == e.value || (tier != 0 && isNan(x) && (flags & CVRT_SATURATE) &&
                                              got == t.min());
        if (right) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << where(tier, t, mode, flags, k, x) << ": got "
                                             << got << ", expected " << e.value;
    }
    if (tier == 0) {
        // Elements are packed without gaps, so element k starts k * bytes() into the destination.
        // Comparing single bytes also catches an element that was only partly written.
        const unsigned char* p = static_cast<const unsigned char*>(dst) + k * t.bytes();
        for (int i = 0; i < t.bytes(); ++i)
            if (p[i] != kFill)
                return ::testing::AssertionFailure() << where(tier, t, mode, flags, k, x)
                                                     << ": out of range without saturation, "
                                                        "but the element was written ("
                                                     << got << ")";
    }
    return ::testing::AssertionSuccess();
}

// What one call over xs must report: tier 0 every out-of-range element in
// index order, the SSE tiers once per call.
std::vector<std::string> expectedReports(int tier, const Target& t, int mode, int32_t flags,
                                         const float* xs, int n) {
    // Takes the same source, mode and flags as the call, and works element by element from the
    // reference. With {-3, 1e10, 5} to unsigned 8 bits, tier 0 gives the negative text and then
    // the exceeds text, while an SSE tier gives one exceeds text.
    std::vector<std::string> texts;
    // Without the report flag a conversion stays silent however many elements are out of range.
    if (!(flags & CVRT_REPORT_OVERFLOW)) return texts;
    for (int k = 0; k < n; ++k) {
        const Expected e = expectFor(xs[k], t, mode);
        if (e.inRange) continue;
        // The first out-of-range element settles the answer for an SSE tier, since further ones
        // add no report.
        if (tier != 0) return {kExceeds};
        // The negative text needs both a value below the range and an unsigned target. -1000 to
        // signed 8 bits is low but gets the exceeds text, and so does a NaN with an unsigned
        // target.
        texts.push_back(e.low && t.isUnsigned ? kNegative : kExceeds);
    }
    return texts;
}

::testing::AssertionResult reportsAre(const ReportRecorder& recorder,
                                      const std::vector<std::string>& texts) {
    // Compares the recorded reports with `texts` in order, then the library status. The status is
    // read here, so this has to run before the next library call changes it.
    const auto& got = recorder.reports();
    // Shared by both mismatches below, so that either one prints the full list of what was
    // reported and what was expected.
    auto failure = [&]() {
        auto result = ::testing::AssertionFailure() << "reports:";
        for (const auto& r : got) result << " [" << r.status << " " << r.funcName << " \""
                                         << r.condition << "\" " << r.sourceUnit << "]";
        result << "; expected:";
        for (const auto& text : texts) result << " \"" << text << "\"";
        return result;
    };
    // Equal sizes are established first; the loop below indexes `texts` with the positions of
    // `got`.
    if (got.size() != texts.size()) return failure();
    // The source line of a report is only required to be positive, so edits that move code in the
    // library do not break the tests.
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].status != -5 || got[i].funcName != kFunc || got[i].sourceUnit != kUnit ||
            got[i].condition != texts[i] || got[i].line <= 0)
            return failure();
    // A call without reports must leave 0 and one with reports -5. Tests that plant another status
    // beforehand rely on this to see that a call replaces it.
    const int status = zebTestGetStatus();
    if (status != (texts.empty() ? 0 : -5))
        return ::testing::AssertionFailure() << "status " << status << " after the call";
    return ::testing::AssertionSuccess();
}

// Whether the reports of a call can be predicted on this processor. The SSE
// tiers find out-of-range elements of a signed 32-bit conversion through the
// MXCSR invalid flag, which some emulators (valgrind) do not model.
bool reportsObservable(int tier, const Target& t, int32_t flags) {
    // False only for an SSE tier doing a signed 32-bit conversion with reporting requested on a
    // processor that does not model the flags. Callers then skip the report comparison but still
    // check the stored values.
    return tier == 0 || t.bits != 32 || t.isUnsigned || !(flags & CVRT_REPORT_OVERFLOW) ||
           sseExceptionFlagsModeled();
}

// Writes the usable bytes only. The surroundings that intact() examines are left alone.
void fillDestination(const Guarded<unsigned char>& dst) {
    memset(dst.data(), kFill, dst.size());
}

// Values at and around every threshold of the target, and the special ones.
std::vector<float> edgeValues(const Target& t) {
    // The fixed part holds ties, the neighbours of one half, denormals, the points where floats
    // lose their fraction bits, and values around the 32-bit limits. These go to narrow targets
    // too, where many of them are simply far out of range.
    std::vector<float> v = {0.0f, -0.0f, 0.25f, -0.25f, 0.5f, -0.5f, 0.75f, -0.75f, 1.0f, -1.0f,
                            1.25f, -1.25f, 1.5f, -1.5f, 2.5f, -2.5f, 3.5f, -3.5f, 0.49999997f,
                            -0.49999997f, 0.50000006f, -0.50000006f, 1.4999999f, 1e-30f, -1e-30f,
                            1e-40f, -1e-40f, 1.4e-45f, -1.4e-45f, 126.5f, -127.5f, 254.5f,
                            8388607.5f, -8388607.5f, 16777215.0f, INFINITY, -INFINITY, 1e10f,
                            -1e10f, 2147483520.0f, -2147483520.0f, 2147483648.0f, -2147483648.0f,
                            -2147483904.0f, 3000000000.0f, 4294967040.0f, 4294967296.0f, 3.4e38f,
                            -3.4e38f};
    // Offsets around both limits of this target. The sum is formed in double, which holds every
    // 32-bit limit plus a quarter exactly; only the conversion to float below rounds.
    for (double limit : {static_cast<double>(t.min()), static_cast<double>(t.max())})
        for (double d : {-1.5, -1.0, -0.75, -0.5, -0.25, 0.0, 0.25, 0.5, 0.75, 1.0, 1.5}) {
            const float f = static_cast<float>(limit + d);
            // The value is joined by the next float on either side, which gives the closest inputs
            // to a threshold that exist. Near 2147483647 several offsets collapse to 2147483648,
            // whose lower neighbour is 2147483520. The resulting duplicates are harmless, because
            // expectations are worked out per element.
            v.push_back(f);
            v.push_back(nextafterf(f, INFINITY));
            v.push_back(nextafterf(f, -INFINITY));
        }
    return v;
}

class FloatToIntTest : public zebtest::TierTest {};

// ---- Argument checks ---------------------------------------------------------

struct CheckCase {
    // One call with its expected complaints. `conditions` lists them in the order the checks must
    // report them: length, source, destination, integer size, flags.
    const char* name;
    bool nullSrc, nullDst;
    int32_t len, intBits, flags;
    std::vector<std::string> conditions;  // empty: a valid call
};

// Several rows break more than one rule at once, which shows that a failed check does not hide the
// later ones. The last two rows are valid calls: bits outside the known flags must not cause a
// complaint.
const CheckCase kCheckCases[] = {
    {"zero length and null source", true, false, 0, 8, CVRT_ROUND_NEAREST, {"len<=0", "src==0"}},
    {"negative length", false, false, -3, 16, CVRT_ROUND_ZERO, {"len<=0"}},
    {"null source", true, false, 4, 32, CVRT_ROUND_DOWN, {"src==0"}},
    {"null destination", false, true, 4, 32, CVRT_ROUND_UP, {"dst==0"}},
    {"12-bit size and no flags", false, false, 4, 12, 0,
     {"Invalid size of an integer", "Invalid conversion flag"}},
    {"0-bit size", false, false, 4, 0, CVRT_ROUND_NEAREST, {"Invalid size of an integer"}},
    {"64-bit size", false, false, 4, 64, CVRT_ROUND_NEAREST, {"Invalid size of an integer"}},
    {"-8-bit size", false, false, 4, -8, CVRT_ROUND_NEAREST, {"Invalid size of an integer"}},
    {"two rounding bits", false, false, 4, 8, 0x180, {"Invalid conversion flag"}},
    {"all rounding bits", false, false, 4, 16, 0x780, {"Invalid conversion flag"}},
    {"no rounding bit", false, false, 4, 16,
     CVRT_UNSIGNED | CVRT_SATURATE | CVRT_REPORT_OVERFLOW, {"Invalid conversion flag"}},
    {"everything wrong", true, true, -1, 7, 0x300,
     {"len<=0", "src==0", "dst==0", "Invalid size of an integer", "Invalid conversion flag"}},
    {"unknown bit ignored", false, false, 4, 8, CVRT_ROUND_NEAREST | 0x4000, {}},
    {"high bits ignored", false, false, 4, 32,
     static_cast<int32_t>(0xFFFF807Fu) | CVRT_ROUND_UP, {}},
};

TEST_P(FloatToIntTest, ArgumentChecksReportEveryFailureInOrderAndWriteNothing) {
    const float source[4] = {1.5f, -2.5f, 7.25f, -0.75f};
    for (const CheckCase& c : kCheckCases) {
        Guarded<float> src(4);
        src.assign({source[0], source[1], source[2], source[3]});
        // Sixteen bytes hold four elements of the widest target, so the same buffer serves each
        // row.
        Guarded<unsigned char> dst(16);
        fillDestination(dst);
        // A stale status that matches neither expected outcome: reportsAre wants 0 after a valid
        // call and -5 after a rejected one, so a call that leaves the status alone is noticed.
        zebTestSetStatus(-7);
        ReportRecorder recorder;
        zebsbFloatToInt(c.nullSrc ? nullptr : src.data(), c.nullDst ? nullptr : dst.data(), c.len,
                        c.intBits, c.flags);
        EXPECT_TRUE(reportsAre(recorder, c.conditions)) << "tier " << tier() << ": " << c.name;
        EXPECT_TRUE(dst.intact() && src.intact()) << c.name;
        if (c.conditions.empty()) {
            // A valid row is also converted and checked, so ignoring unknown bits must not change
            // the result either. The target and the mode are recovered from the row's own flags.
            const Target t{c.intBits, (c.flags & CVRT_UNSIGNED) != 0};
            // Testing the bits one after the other is enough because a row without conditions has
            // exactly one rounding bit set.
            const int mode = (c.flags & CVRT_ROUND_NEAREST) ? kNearest
                             : (c.flags & CVRT_ROUND_ZERO)  ? kZero
                             : (c.flags & CVRT_ROUND_DOWN)  ? kDown
                                                            : kUp;
            for (int k = 0; k < 4; ++k)
                EXPECT_TRUE(elementIsRight(tier(), t, mode, c.flags, source[k], dst.data(), k))
                    << c.name;
        } else {
            // A rejected call must leave the whole buffer at the fill byte, including calls whose
            // only fault is in the flags or the integer size.
            for (size_t i = 0; i < dst.size(); ++i)
                ASSERT_EQ(dst[i], kFill) << "tier " << tier() << ": " << c.name
                                         << ": destination written at byte " << i;
        }
    }
}

// ---- Rounding at the thresholds -------------------------------------------------

// Each edge value alone (the single-element path), inside an aligned block
// of eight (the block path) and all of them in one vector (the report order).
TEST_P(FloatToIntTest, EdgeValuesMatchTheExactReferenceOnEveryPath) {
    // Counts over all targets, modes and flag sets of this test, not per combination.
    int failures = 0;
// A macro rather than a function because its `return` has to leave the test itself. The condition
// is evaluated once and must yield an AssertionResult, since message() is called on it; this is
// why plain booleans are wrapped before being passed in.
#define CVRT_CHECK(condition)                        \
    do {                                             \
        const auto result_ = (condition);            \
        if (!result_) {                              \
            ADD_FAILURE() << result_.message();      \
            if (++failures > kMaxFailures) return;   \
        }                                            \
    } while (0)
    for (const Target& t : kTargets) {
        const std::vector<float> values = edgeValues(t);
        const int n = static_cast<int>(values.size());
        for (int mode : kModes) {
            for (int32_t extra : kExtras) {
                const int32_t flags = flagsFor(t, mode, extra);
                {
                    Guarded<float> src(n);
                    src.assign(values);
                    Guarded<unsigned char> dst(n * t.bytes());
                    fillDestination(dst);
                    ReportRecorder recorder;
                    // The whole list in one call mixes in-range and out-of-range elements, so tier
                    // 0 has to produce many reports in index order and the SSE tiers just one.
                    zebsbFloatToInt(src.data(), dst.data(), n, t.bits, flags);
                    // Only the report comparison depends on this; the element checks below run
                    // regardless.
                    if (reportsObservable(tier(), t, flags))
                        CVRT_CHECK(reportsAre(recorder, expectedReports(tier(), t, mode, flags,
                                                                        values.data(), n))
                                   << " (" << t.name() << " " << modeName(mode) << " flags 0x"
                                   << std::hex << flags << ", whole vector)");
                    for (int k = 0; k < n; ++k)
                        CVRT_CHECK(elementIsRight(tier(), t, mode, flags, values[k], dst.data(), k));
                    CVRT_CHECK(::testing::AssertionResult(dst.intact() && src.intact()));
                }
                // Now each value by itself, so that a failure or a report can be traced to one
                // input and not be masked by its neighbours.
                for (int k = 0; k < n; ++k) {
                    const float x = values[k];
                    for (int len : {1, 8}) {
                        // In the block the value sits among zeros at position k mod 8.
                        const int at = len == 1 ? 0 : k % 8;
                        // Zero is in range for each target in each mode, so x is the only element
                        // that can cause a report. Using k % 8 as its position moves it through
                        // the block: value 13 sits at index 5.
                        Guarded<float> src(len);
                        for (int i = 0; i < len; ++i) src[i] = i == at ? x : 0.0f;
                        Guarded<unsigned char> dst(len * t.bytes());
                        fillDestination(dst);
                        ReportRecorder recorder;
                        zebsbFloatToInt(src.data(), dst.data(), len, t.bits, flags);
                        // The expectation is computed from x alone, which works because the zeros
                        // around it never report.
                        if (reportsObservable(tier(), t, flags))
                            CVRT_CHECK(reportsAre(recorder, expectedReports(tier(), t, mode, flags, &x, 1))
                                       << " (" << where(tier(), t, mode, flags, at, x)
                                       << ", length " << len << ")");
                        // The zeros are checked as well, so an out-of-range neighbour must not
                        // disturb them.
                        for (int i = 0; i < len; ++i)
                            CVRT_CHECK(elementIsRight(tier(), t, mode, flags, src[i], dst.data(), i));
                        CVRT_CHECK(::testing::AssertionResult(dst.intact()));
                    }
                }
            }
        }
    }
#undef CVRT_CHECK
}

// The documented cases, with their expectations written out (they also
// confirm the reference).
struct DocumentedCase {
    float x;
    Target t;
    // An index as used with kModeFlags.
    int mode;  // -1: every mode
    bool inRange;
    int64_t value;  // R, or the saturated limit
};

// Rows often come in pairs on either side of a rule. In nearest mode ties go to the even integer,
// so for signed 8 bits 126.5 gives 126 and fits, 127.5 gives 128 and does not, and -128.5 gives
// -128 and still fits. For unsigned targets -0.2 is in range unless rounding down turns it into
// -1.
const DocumentedCase kDocumentedCases[] = {
    {2.5f, {8, false}, kNearest, true, 2},
    {3.5f, {8, false}, kNearest, true, 4},
    {-2.5f, {8, false}, kNearest, true, -2},
    {-0.5f, {8, false}, kNearest, true, 0},
    {0.5f, {8, false}, kNearest, true, 0},
    {1.5f, {8, false}, kNearest, true, 2},
    {-1.5f, {8, false}, kNearest, true, -2},
    {126.5f, {8, false}, kNearest, true, 126},
    {-127.5f, {8, false}, kNearest, true, -128},
    {-128.5f, {8, false}, kNearest, true, -128},
    {127.5f, {8, false}, kNearest, false, 127},
    {-0.5f, {8, true}, kNearest, true, 0},
    {255.5f, {8, true}, kNearest, false, 255},
    {-0.7f, {8, false}, kZero, true, 0},
    {-0.7f, {8, true}, kZero, true, 0},
    {127.9f, {8, false}, kZero, true, 127},
    {-0.2f, {8, false}, kDown, true, -1},
    {-0.2f, {8, true}, kDown, false, 0},
    {255.9f, {8, true}, kDown, true, 255},
    {254.2f, {8, true}, kUp, true, 255},
    {255.0f, {8, true}, kUp, true, 255},
    {-128.9f, {8, false}, kUp, true, -128},
    {127.0f, {8, false}, kUp, true, 127},
    {127.01f, {8, false}, kUp, false, 127},
    {127.4f, {8, false}, kNearest, true, 127},
    {127.4f, {8, false}, kUp, false, 127},
    {-0.0f, {8, false}, -1, true, 0},
    {-0.0f, {8, true}, -1, true, 0},
    {-0.0f, {32, true}, -1, true, 0},
    {0.75f, {16, false}, kUp, true, 1},
    {-0.75f, {16, false}, kDown, true, -1},
    {-0.75f, {16, true}, kDown, false, 0},
    {-32768.5f, {16, false}, kNearest, true, -32768},
    {-32769.0f, {16, false}, kZero, false, -32768},
    {32767.9f, {16, false}, kDown, true, 32767},
    {32767.1f, {16, false}, kUp, false, 32767},
    {32767.4f, {16, false}, kNearest, true, 32767},
    {40000.0f, {16, false}, -1, false, 32767},
    {-1.0e10f, {16, false}, -1, false, -32768},
    {65535.0f, {16, true}, kUp, true, 65535},
    {65534.3f, {16, true}, kUp, true, 65535},
    {-0.4f, {16, true}, kNearest, true, 0},
    {-0.4f, {16, true}, kZero, true, 0},
    {-0.4f, {16, true}, kUp, true, 0},
    {-0.4f, {16, true}, kDown, false, 0},
    {-2147483648.0f, {32, false}, -1, true, -2147483647 - 1},
    {2147483648.0f, {32, false}, -1, false, 2147483647},
    {2147483520.0f, {32, false}, -1, true, 2147483520},
    {INFINITY, {32, false}, -1, false, 2147483647},
    {-INFINITY, {32, false}, -1, false, -2147483647 - 1},
    {4294967040.0f, {32, true}, -1, true, 4294967040},
    {3000000000.0f, {32, true}, -1, true, 3000000000},
    {4294967296.0f, {32, true}, -1, false, 4294967295},
    {-0.9f, {32, true}, kZero, true, 0},
    {-0.2f, {32, true}, kDown, false, 0},
    {-3.0f, {32, true}, -1, false, 0},
};

TEST_P(FloatToIntTest, DocumentedCases) {
    for (const DocumentedCase& c : kDocumentedCases) {
        for (int mode : kModes) {
            // A row with a fixed mode runs only in that mode; -1 lets the row run in all of them.
            if (c.mode >= 0 && mode != c.mode) continue;
            // The reference is compared with the literals before the library is called, so a wrong
            // reference shows up here and not as a failure of a tier.
            const Expected e = expectFor(c.x, c.t, mode);
            EXPECT_EQ(e.inRange, c.inRange) << "reference: " << where(0, c.t, mode, 0, 0, c.x);
            EXPECT_EQ(e.value, c.value) << "reference: " << where(0, c.t, mode, 0, 0, c.x);
            for (int32_t extra : kReportingExtras) {
                const int32_t flags = flagsFor(c.t, mode, extra);
                for (int len : {1, 8}) {
                    Guarded<float> src(len);
                    // The value goes to index 0 of a single element and to index 4 of a block of
                    // eight. The filler 1.0 converts to 1 for any target and mode.
                    for (int i = 0; i < len; ++i) src[i] = i == len / 2 ? c.x : 1.0f;
                    Guarded<unsigned char> dst(len * c.t.bytes());
                    fillDestination(dst);
                    ReportRecorder recorder;
                    zebsbFloatToInt(src.data(), dst.data(), len, c.t.bits, flags);
                    const std::string at = where(tier(), c.t, mode, flags, len / 2, c.x);
                    if (reportsObservable(tier(), c.t, flags)) {
                        // At most one element is out of range, so tier 0 and the SSE tiers agree
                        // on the count here and no distinction by tier is needed.
                        EXPECT_EQ(recorder.reports().size(), c.inRange ? 0u : 1u) << at;
                    }
                    // An out-of-range element without saturation has no value common to the tiers,
                    // so nothing is asserted about it.
                    if (c.inRange || (flags & CVRT_SATURATE)) {
                        EXPECT_EQ(readElement(dst.data(), len / 2, c.t), c.value) << at;
                    }
                    // The neighbours must still convert to 1 when the middle element is out of
                    // range.
                    for (int i = 0; i < len; ++i) {
                        if (i == len / 2) continue;
                        EXPECT_EQ(readElement(dst.data(), i, c.t), 1) << at;
                    }
                }
            }
        }
    }
}

// ---- Reports and saturation -----------------------------------------------------

TEST_P(FloatToIntTest, SaturationGivesTheNearerLimitAndTheTierReportCount) {
    // Two elements are out of range, one on each side, which separates one report per element from
    // one report per call. Both carry the exceeds text in tier 0, because the target is signed.
    const float source[3] = {1000.0f, -1000.0f, 5.0f};
    int8_t dst[3] = {0, 0, 0};
    ReportRecorder recorder;
    zebsbFloatToInt(source, dst, 3, 8,
                    CVRT_ROUND_NEAREST | CVRT_SATURATE | CVRT_REPORT_OVERFLOW);
    EXPECT_EQ(dst[0], 127);
    EXPECT_EQ(dst[1], -128);
    EXPECT_EQ(dst[2], 5);
    if (tier() == 0)
        EXPECT_TRUE(reportsAre(recorder, {kExceeds, kExceeds}));
    else
        EXPECT_TRUE(reportsAre(recorder, {kExceeds}));
}

TEST_P(FloatToIntTest, NegativeToUnsignedIsReportedWithTheTiersText) {
    const float source[1] = {-3.0f};
    for (int bits : {8, 16, 32}) {
        // Four bytes are enough for the widest of the three sizes. Only the report is examined,
        // not the stored value.
        uint32_t dst = 0;
        ReportRecorder recorder;
        zebsbFloatToInt(source, &dst, 1, bits,
                        CVRT_ROUND_ZERO | CVRT_UNSIGNED | CVRT_REPORT_OVERFLOW);
        EXPECT_TRUE(recorder.expectOnly(kFunc, tier() == 0 ? kNegative : kExceeds, kUnit))
            << "tier " << tier() << " bits " << bits;
    }
}

// What a handler sees of the destination when it is called.
struct HandlerView {
    const unsigned char* dst = nullptr;
    size_t bytes = 0;
    std::vector<std::vector<unsigned char>> snapshots;
    std::vector<std::string> conditions;
};
// The handler's signature has no room for a context pointer, so the state has to live outside the
// test. A test must reset it before use, or it would see the snapshots of an earlier tier.
thread_local HandlerView t_view;

// Copies the destination at the moment of the report, since the conversion may go on writing to it
// after the handler returns. The status is handed back unchanged.
int32_t ZEBAPI snapshotHandler(int32_t status, const char*, const char* condition, const char*,
                               int32_t) {
    t_view.snapshots.emplace_back(t_view.dst, t_view.dst + t_view.bytes);
    t_view.conditions.push_back(condition);
    return status;
}

// Tier 0 reports each element right after storing its limit and before
// touching the next; the SSE tiers report once, after the whole vector.
TEST_P(FloatToIntTest, ReportsComeAfterTheSaturatedValueIsStored) {
    // Elements 0 and 3 are too low, 1 and 4 too high, and 2 and 5 in range, so there are ordinary
    // elements both between the reports and after the last one.
    const float source[6] = {-5.0f, 300000.0f, 7.0f, -1.0f, 1e9f, 9.4f};
    const uint16_t final[6] = {0, 65535, 7, 0, 65535, 9};
    uint16_t dst[6];
    memset(dst, kFill, sizeof dst);
    // The view must point at the destination before the handler is installed, because the handler
    // copies through that pointer on each report.
    t_view = HandlerView{};
    t_view.dst = reinterpret_cast<const unsigned char*>(dst);
    t_view.bytes = sizeof dst;
    zebTestSetErrorHandler(snapshotHandler);
    zebsbFloatToInt(source, dst, 6, 16,
                    CVRT_ROUND_NEAREST | CVRT_UNSIGNED | CVRT_SATURATE | CVRT_REPORT_OVERFLOW);
    // Taken out before the assertions: an ASSERT can leave the test early, and the handler would
    // then stay installed with a pointer to a local array that is gone.
    zebTestSetErrorHandler(nullptr);
    EXPECT_EQ(zebTestGetStatus(), -5);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(dst[k], final[k]) << "element " << k;
    if (tier() == 0) {
        // Indexes of the out-of-range elements, one for each expected snapshot.
        const int reported[4] = {0, 1, 3, 4};
        const char* texts[4] = {kNegative, kExceeds, kNegative, kExceeds};
        // An ASSERT because the loop below indexes the snapshots and must not run past them.
        ASSERT_EQ(t_view.snapshots.size(), 4u);
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(t_view.conditions[r], texts[r]) << "report " << r;
            uint16_t seen[6];
            memcpy(seen, t_view.snapshots[r].data(), sizeof seen);
            for (int k = 0; k < 6; ++k) {
                // At the third report, for element 3, indexes 0 to 3 must read 0, 65535, 7 and 0
                // while 4 and 5 still hold the fill. This rejects both a report made before its
                // element is stored and one delayed until later elements are written.
                if (k <= reported[r])
                    EXPECT_EQ(seen[k], final[k]) << "report " << r << " element " << k;
                else
                    EXPECT_EQ(seen[k], 0x5555) << "report " << r << " element " << k;
            }
        }
    } else {
        // The single snapshot must already equal the final result, including element 5, which
        // follows the last out-of-range one.
        ASSERT_EQ(t_view.snapshots.size(), 1u);
        EXPECT_EQ(t_view.conditions[0], kExceeds);
        EXPECT_EQ(memcmp(t_view.snapshots[0].data(), final, sizeof final), 0);
    }
}

// (The SSE tiers store their hardware value instead.)
class FloatToIntTier0Test : public zebtest::TierTest {};
TEST_P(FloatToIntTier0Test, OutOfRangeWithoutSaturationIsUntouchedInTier0) {
    // Too high, too low and NaN, with good elements before and between them, so skipping one must
    // not shift those that follow.
    const float source[5] = {1.0f, 40000.0f, -40000.0f, 2.0f, NAN};
    int16_t dst[5];
    memset(dst, kFill, sizeof dst);
    ReportRecorder recorder;
    zebsbFloatToInt(source, dst, 5, 16, CVRT_ROUND_NEAREST);
    // The report flag is not passed, so the skipped elements must be silent as well.
    EXPECT_TRUE(recorder.expectNone());
    const int16_t expected[5] = {1, 0x5555, 0x5555, 2, 0x5555};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(dst[k], expected[k]) << "element " << k;
}

TEST_P(FloatToIntTest, NanIsOutOfRangeInEveryTier) {
    // Both signs, because the sign of a NaN must not make it count as a negative value.
    const float nans[2] = {NAN, -NAN};
    for (const Target& t : kTargets)
        for (int mode : kModes)
            for (float nan : nans)
                for (int32_t extra : kReportingExtras)
                    for (int len : {3, 8}) {
                        const int32_t flags = flagsFor(t, mode, extra);
                        Guarded<float> src(len);
                        // The filler runs from 2 to at most 9 and fits each target, leaving the
                        // NaN at index 1 as the only out-of-range element. Length 3 is shorter
                        // than a block of eight, length 8 is exactly one.
                        for (int i = 0; i < len; ++i) src[i] = i == 1 ? nan : 2.0f + i;
                        Guarded<unsigned char> dst(len * t.bytes());
                        fillDestination(dst);
                        ReportRecorder recorder;
                        zebsbFloatToInt(src.data(), dst.data(), len, t.bits, flags);
                        const float* xs = src.data();
                        if (reportsObservable(tier(), t, flags)) {
                            // Even for an unsigned target the expected text is the exceeds one,
                            // since the reference never marks a NaN as low.
                            EXPECT_TRUE(reportsAre(recorder, expectedReports(tier(), t, mode, flags, xs, len)))
                                << where(tier(), t, mode, flags, 1, nan);
                        }
                        // With saturation tier 0 must store the maximum, while the SSE tiers may
                        // store either limit.
                        for (int i = 0; i < len; ++i)
                            EXPECT_TRUE(elementIsRight(tier(), t, mode, flags, xs[i], dst.data(), i));
                    }
}

TEST_P(FloatToIntTest, ACleanCallClearsTheStatus) {
    // 300 fits neither 8-bit target, so both calls below meet an out-of-range element without
    // having been asked to report it.
    const float source[2] = {1.0f, 300.0f};
    uint8_t dst[2];
    // A leftover error that the call must replace with 0.
    zebTestSetStatus(-7);
    zebsbFloatToInt(source, dst, 2, 8, CVRT_ROUND_NEAREST | CVRT_UNSIGNED);
    EXPECT_EQ(zebTestGetStatus(), 0);
    // Out-of-range elements without the report flag are silent.
    zebTestSetStatus(-5);
    // Now as a signed conversion with saturation: 300 becomes 127 and the planted -5 must still be
    // cleared.
    zebsbFloatToInt(source, dst, 2, 8, CVRT_ROUND_NEAREST | CVRT_SATURATE);
    EXPECT_EQ(zebTestGetStatus(), 0);
    EXPECT_EQ(dst[1], 127);
}

// Tests of the floating-point environment, apart because some emulators do
// not model it.
class FloatToIntFpEnvironmentTest : public zebtest::TierTest {};

// Whether a double survives an x87 load and store under 24-bit precision.
// Processors load exactly (precision control applies to arithmetic only);
// some emulators round the load, and then no double threshold can be held.
bool x87LoadsExactlyAt24Bits() {
    uint16_t saved;
    const uint16_t control = 0x047F;  // 24 bits, rounding down
    // The value needs 32 significant bits, 31 for the integer and one for the half. A load that
    // rounded it down to 24 bits would yield 2147483520, so the comparison at the end tells the
    // two behaviours apart.
    volatile double in = 2147483647.5, out = 0.0;
    __asm__ volatile("fnstcw %0" : "=m"(saved));
    __asm__ volatile("fldcw %0" : : "m"(control));
    __asm__ volatile("fldl %1\n\tfstpl %0" : "=m"(out) : "m"(in));
    // The saved word goes back before the comparison, which then runs under the caller's own
    // settings.
    __asm__ volatile("fldcw %0" : : "m"(saved));
    return out == in;
}

// The generic tier must not depend on the caller's x87 rounding or
// precision (a host may run with 24-bit precision), and no tier changes the
// control word.
TEST_P(FloatToIntFpEnvironmentTest, ResultsIgnoreTheCallersX87ControlWord) {
    uint16_t saved;
    __asm__ volatile("fnstcw %0" : "=m"(saved));
    // The precision field for 53 and 64 bits; the 24-bit setting, 0, joins only where loads keep
    // doubles exact.
    std::vector<uint16_t> precisions = {0x0200, 0x0300};
    if (x87LoadsExactlyAt24Bits()) precisions.push_back(0x0000);
    int failures = 0;
    for (const Target& t : kTargets) {
        const std::vector<float> values = edgeValues(t);
        const int n = static_cast<int>(values.size());
        std::vector<unsigned char> dst(n * t.bytes());
        for (int mode : kModes)
            for (uint16_t precision : precisions)
                for (uint16_t rounding : {0x0000, 0x0400, 0x0800, 0x0C00}) {
                    // Clears the precision and rounding fields and keeps the rest, the exception
                    // masks among them. A saved word of 0x037F with precision 0x0200 and rounding
                    // 0x0400 becomes 0x067F.
                    const uint16_t control =
                        static_cast<uint16_t>((saved & ~0x0F00) | precision | rounding);
                    // Saturation gives out-of-range elements a defined value too, so each element
                    // can be checked in each tier. Reports are left out, as they are not the
                    // subject here.
                    const int32_t flags = flagsFor(t, mode, CVRT_SATURATE);
                    memset(dst.data(), kFill, dst.size());
                    // Loaded directly before the call and undone directly after it, so the test's
                    // own arithmetic and message formatting do not run under the altered settings.
                    __asm__ volatile("fldcw %0" : : "m"(control));
                    zebsbFloatToInt(values.data(), dst.data(), n, t.bits, flags);
                    uint16_t after;
                    // One statement stores the word the library left behind and then restores the
                    // saved one, leaving no room for other code in between.
                    __asm__ volatile("fnstcw %0\n\tfldcw %1" : "=m"(after) : "m"(saved));
                    EXPECT_EQ(after, control) << "tier " << tier();
                    for (int k = 0; k < n; ++k) {
                        const auto element =
                            elementIsRight(tier(), t, mode, flags, values[k], dst.data(), k);
                        if (element) continue;
                        ADD_FAILURE() << element.message() << " under x87 control word 0x"
                                      << std::hex << control;
                        if (++failures > kMaxFailures) return;
                    }
                }
    }
}

// ---- Alignment and length -------------------------------------------------------

// A deterministic mixture of in-range values (ties and fractions included)
// and, where requested, out-of-range ones.
class ValueSource {
  public:
    // Sorts the edge values by whether they are in range under this mode: -0.25 to unsigned goes
    // inside when it rounds to 0 and outside when it rounds down to -1. Neither list ends up
    // empty, since 0 is always inside and infinity outside; next() depends on that when it takes a
    // remainder by the list size.
    ValueSource(const Target& t, int mode, bool withOutOfRange, uint32_t seed)
        : t_(t), mode_(mode), outOfRange_(withOutOfRange), state_(seed * 2654435761u + 1) {
        for (float x : edgeValues(t)) (expectFor(x, t, mode).inRange ? inside_ : outside_).push_back(x);
    }
    // With out-of-range values enabled about a quarter of the draws come from the outside list.
    // About a third of the remaining draws are in-range edge values, and the others are spread
    // over the whole range.
    float next() {
        const uint32_t r = step();
        if (outOfRange_ && r % 4 == 0) return outside_[step() % outside_.size()];
        if (r % 3 == 0) return inside_[step() % inside_.size()];
        // Repeats until a candidate is in range after rounding. For signed 8 bits 127.25 is
        // accepted when rounding down but redrawn when rounding up, because it would become 128.
        // The conversion to float can also lift a large 32-bit candidate to the limit, and this
        // catches that too.
        for (;;) {
            // A random integer of the range plus a quarter fraction.
            const double span = static_cast<double>(t_.max() - t_.min());
            const double whole = static_cast<double>(t_.min()) +
                                 static_cast<double>(step() % 1000001) / 1000000.0 * span;
            // For signed 8 bits a draw of 500000 gives -128 + 0.5 * 255 = -0.5, which floors to
            // -1; adding two quarters makes -0.5, a tie. Quarters are exact in binary, so ties
            // really are ties.
            const float x = static_cast<float>(floor(whole) + 0.25 * (step() % 4));
            if (expectFor(x, t_, mode_).inRange) return x;
        }
    }

  private:
    uint32_t step() {
        // Unsigned arithmetic wraps modulo 2^32 as intended, and the sequence is the same on each
        // run for a given seed.
        state_ = state_ * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, the lowest one merely alternating, and
        // the callers take small remainders. Dropping eight bits avoids feeding those patterns
        // into the choice of values.
        return state_ >> 8;
    }
    Target t_;
    int mode_;
    bool outOfRange_;
    uint32_t state_;
    std::vector<float> inside_, outside_;
};

// Heads, blocks and tails: every length up to 24 from every 4-byte source
// offset in a 32-byte line, and from a source that is not even 4-byte aligned.
TEST_P(FloatToIntTest, EveryLengthAndSourceOffsetGivesEachElementItsValue) {
    int failures = 0;
    const size_t offsets[] = {0, 4, 8, 12, 16, 20, 24, 28, 2, 14};
    for (const Target& t : kTargets)
        for (int mode : kModes)
            for (int32_t extra : kExtras) {
                const int32_t flags = flagsFor(t, mode, extra);
                // Out-of-range values appear only with saturation, where each one has a checkable
                // result. The seed differs between flag sets and widths. One source feeds all
                // lengths and offsets of a combination, so the data of a failing case depend on
                // the draws before it.
                ValueSource values(t, mode, (extra & CVRT_SATURATE) != 0,
                                   static_cast<uint32_t>(flags + t.bits));
                for (int len = 1; len <= 24; ++len)
                    for (size_t offset : offsets) {
                        Guarded<float> src(len, offset);
                        for (int i = 0; i < len; ++i) {
                            const float x = values.next();
                            // Copied as bytes because at offsets 2 and 14 the elements are not
                            // aligned for a float, and storing through the pointer would be
                            // undefined.
                            memcpy(reinterpret_cast<unsigned char*>(src.data()) + 4 * i, &x, 4);
                        }
                        // An aligned copy serves the reference checks and later shows whether the
                        // source was modified.
                        std::vector<float> xs(len);
                        memcpy(xs.data(), src.data(), 4 * len);
                        // The destination gets its own shift of 0 to 4 bytes, so wider elements
                        // are often misaligned as well: length 3 with source offset 14 gives 17 %
                        // 5 = 2.
                        Guarded<unsigned char> dst(len * t.bytes(), (len + offset) % 5);
                        fillDestination(dst);
                        ReportRecorder recorder;
                        zebsbFloatToInt(src.data(), dst.data(), len, t.bits, flags);
                        // Records the failure and returns true once the limit is passed. A lambda
                        // cannot end the test for its caller, so each use below pairs it with a
                        // `return`.
                        auto fail = [&](const std::string& what) {
                            ADD_FAILURE() << "length " << len << " source offset " << offset
                                          << ": " << what;
                            return ++failures > kMaxFailures;
                        };
                        const auto reports = reportsAre(
                            recorder, expectedReports(tier(), t, mode, flags, xs.data(), len));
                        // The order of the operands matters: fail() has a side effect and must be
                        // reached only when the reports are observable and wrong.
                        if (reportsObservable(tier(), t, flags) && !reports &&
                            fail(reports.message()))
                            return;
                        for (int k = 0; k < len; ++k) {
                            const auto element =
                                elementIsRight(tier(), t, mode, flags, xs[k], dst.data(), k);
                            if (!element && fail(element.message())) return;
                        }
                        if (!(dst.intact() && src.intact()) &&
                            fail(where(tier(), t, mode, flags, 0, xs[0]) +
                                 ": written outside the destination"))
                            return;
                        // Compares bytes rather than floats, so a change from 0 to -0 would count
                        // as well.
                        if (memcmp(src.data(), xs.data(), 4 * len) != 0 &&
                            fail("the source was changed"))
                            return;
                    }
            }
}

ZEB_INSTANTIATE_TIERS(FloatToIntTest);
// Instantiated for tier 0 alone, since leaving such elements unwritten is demanded of that tier
// only.
ZEB_INSTANTIATE_TIER0(FloatToIntTier0Test);
ZEB_INSTANTIATE_TIERS(FloatToIntFpEnvironmentTest);

}  // namespace
