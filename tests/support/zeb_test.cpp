/*
 * Gives the test suites their tier binding, their capture of error reports and a probe of the x87
 * control word. The installed handler appends each report to a thread-local list, and
 * ReportRecorder's checks read that same list. Reports raised on another thread therefore never
 * show up in a recorder's checks, and two recorders alive on one thread share and clear a single
 * list.
 */
#include "zeb_test.h"

#include <stdlib.h>


namespace zebtest {

namespace {
thread_local std::vector<Report> t_reports;

int32_t ZEBAPI recordingHandler(int32_t status, const char* funcName, const char* condition,
                                const char* sourceUnit, int32_t line) {
    // Null texts are stored as empty strings, because constructing a std::string from a null
    // pointer is undefined.
    t_reports.push_back(Report{status, funcName ? funcName : "", condition ? condition : "",
                               sourceUnit ? sourceUnit : "", line});
    return status;
}
}  // namespace

std::string tierName(const ::testing::TestParamInfo<int>& info) {
    return "tier" + std::to_string(info.param);
}

// Every populated tier binds whole; a tier test never runs another tier's code.
void TierTest::SetUp() {
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on the wrong tier.
    ASSERT_EQ(zebTestBindTier(GetParam()), 1) << "tier " << GetParam();
    ASSERT_EQ(zebTestBoundTier(), GetParam());
}
void TierTest::TearDown() { zebTestBindTier(nativeTier()); }

ReportRecorder::ReportRecorder() {
    t_reports.clear();
    zebTestSetErrorHandler(recordingHandler);
}
ReportRecorder::~ReportRecorder() {
    zebTestSetErrorHandler(nullptr);
    t_reports.clear();
}
const std::vector<Report>& ReportRecorder::reports() const { return t_reports; }
void ReportRecorder::clear() { t_reports.clear(); }

::testing::AssertionResult ReportRecorder::expectOnly(const char* funcName, const char* condition,
                                                      const char* sourceUnit, int status) const {
    if (t_reports.size() != 1) {
        auto result = ::testing::AssertionFailure() << t_reports.size() << " reports, expected 1:";
        for (const Report& r : t_reports) result << " [" << r.funcName << " " << r.condition << "]";
        return result;
    }
    const Report& r = t_reports[0];
    // The line number only has to be positive, so expectations survive edits that move the
    // reporting line.
    if (r.status != status || r.funcName != funcName || r.condition != condition ||
        r.sourceUnit != sourceUnit || r.line <= 0)
        return ::testing::AssertionFailure()
               << "got (" << r.status << ", \"" << r.funcName << "\", \"" << r.condition
               << "\", \"" << r.sourceUnit << "\", " << r.line << "), expected (" << status
               << ", \"" << funcName << "\", \"" << condition << "\", \"" << sourceUnit << "\")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ReportRecorder::expectNone() const {
    if (t_reports.empty()) return ::testing::AssertionSuccess();
    auto result = ::testing::AssertionFailure() << t_reports.size() << " unexpected reports:";
    for (const Report& r : t_reports) result << " [" << r.funcName << " " << r.condition << "]";
    return result;
}

int x87PrecisionBits() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    // Bits 8 and 9 hold the precision control: 0x027F yields 2, hence 53, and 0x037F yields 3,
    // hence 64.
    switch ((word >> 8) & 3) {
        case 0: return 24;
        case 2: return 53;
        default: return 64;
    }
}

}  // namespace zebtest
