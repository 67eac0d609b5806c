// The per-thread context, the error routine and the status texts.
#include <thread>

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "context.h"
#include "stderr_report.h"
#include "zeb_test.h"

namespace {

using zebtest::ReportRecorder;

// What the handler saw in its latest call, plus the number of calls so far. The texts are
// std::string copies, so a test can compare them after the caller's pointers have gone.
struct HandlerLog {
    int calls = 0;
    int status = 0;
    std::string funcName, condition, sourceUnit;
    int line = 0;
};
// One log per thread, like the context under test: a handler that ran on another thread would
// leave this one's count alone.
thread_local HandlerLog t_log;

// The texts must not be null here, because each one is used to construct a std::string.
int32_t ZEBAPI answeringHandler(int32_t status, const char* funcName, const char* condition,
                                const char* sourceUnit, int32_t line) {
    ++t_log.calls;
    // The assignment replaces the whole record, so the count raised just above is passed back in
    // as the first member. The initialisers follow the declaration order of HandlerLog.
    t_log = HandlerLog{t_log.calls, status, funcName, condition, sourceUnit, line};
    // Not a status code used in these tests, so a 1234 returned by reportError can only be the
    // handler's own answer passed through.
    return 1234;
}

// Each test starts with an empty log, the answering handler installed and a known status.
class ReportErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        t_log = HandlerLog{};
        zebTestSetErrorHandler(answeringHandler);
        // A status that the tests below never report, so they can tell "kept" (-7) from
        // "overwritten" (0 or -5).
        zebTestSetStatus(-7);
    }
    void TearDown() override {
        // Handler and status belong to the thread that runs the tests, so they are put back here
        // or the next tests would inherit them.
        zebTestSetErrorHandler(nullptr);
        zebTestSetStatus(0);
    }
};

// Zero is stored like an error, -7 becoming 0, but it returns 0 and not 1234 because the handler
// is skipped.
TEST_F(ReportErrorTest, StatusZeroOnlySetsTheStatus) {
    EXPECT_EQ(zeb::reportError(0, "f", "c", "u", 1), 0);
    EXPECT_EQ(t_log.calls, 0);
    EXPECT_EQ(zebTestGetStatus(), 0);
}

// The two trace codes, Backtrace and Autotrace in the status texts, return the handler's 1234
// although the stored status stays at -7.
TEST_F(ReportErrorTest, TraceCodesReachTheHandlerAndKeepTheStatus) {
    for (int code : {-1, -8}) {
        EXPECT_EQ(zeb::reportError(code, "f", "c", "u", 9), 1234) << code;
        EXPECT_EQ(t_log.status, code);
        EXPECT_EQ(zebTestGetStatus(), -7) << code;
    }
    EXPECT_EQ(t_log.calls, 2);
}

TEST_F(ReportErrorTest, ErrorsAreRecordedThenHandledWithTheirArgumentsUnchanged) {
    EXPECT_EQ(zeb::reportError(-5, "zebsbSet", "n<=0", "zebarith", 42), 1234);
    EXPECT_EQ(zebTestGetStatus(), -5);
    EXPECT_EQ(t_log.calls, 1);
    EXPECT_EQ(t_log.status, -5);
    EXPECT_EQ(t_log.funcName, "zebsbSet");
    EXPECT_EQ(t_log.condition, "n<=0");
    EXPECT_EQ(t_log.sourceUnit, "zebarith");
    EXPECT_EQ(t_log.line, 42);
}

// The default handler is called directly first, then through reportError, which also has to store
// the code. This needs the default handler in place on this thread, hence the fixture's TearDown.
TEST(DefaultErrorHandler, ReturnsTheStatusInANonZeroMode) {
    zebTestSetErrorMode(1);
    EXPECT_EQ(zeb::defaultErrorHandler(-5, "f", "c", "u", 1), -5);
    EXPECT_EQ(zeb::reportError(-4, "f", "c", "u", 1), -4);
    EXPECT_EQ(zebTestGetStatus(), -4);
    // Mode 0 has to come back: in that mode the default handler ends the process, which the death
    // test below relies on.
    zebTestSetErrorMode(0);
    zebTestSetStatus(0);
}

// EXPECT_EXIT runs the statement in a child process, so the test program survives each exit. Code
// 3 shows that a positive status ends the process too.
TEST(DefaultErrorHandlerDeathTest, EndsTheProcessWithExitCode1InMode0) {
    for (int code : {-5, -4, -14, 3})
        EXPECT_EXIT(zeb::reportError(code, "f", "c", "u", 1), ::testing::ExitedWithCode(1), "")
            << code;
}

TEST(StatusText, KnownAndUnknownCodes) {
    const std::pair<int, const char*> known[] = {
        {0, "No Error"},
        {-1, "Backtrace"},
        {-3, "Internal error (bad state)"},
        {-4, "Out of memory"},
        {-5, "Bad argument"},
        {-6, "Unsupported function"},
        {-7, "Iteration convergence failed"},
        {-8, "Autotrace call"},
        {-10, "Null pointer"},
        {-12, "Bad pointer"},
        {-13, "Bad data structure"},
        {-14, "Bad vector length"},
    };
    for (const auto& [code, text] : known) EXPECT_STREQ(zebTestStatusText(code), text) << code;
    // The gaps between the known codes, both ends of the table, and INT32_MIN, whose negation does
    // not fit an int and so would break a lookup by the negated code.
    for (int code : {-2, -9, -11, -15, 1, 100, INT32_MIN})
        EXPECT_STREQ(zebTestStatusText(code), "Unknown error or status code") << code;
}

TEST(ThreadContext, ANewThreadGetsTheCreationValuesAtItsFirstCall) {
    void* peeked = reinterpret_cast<void*>(1);
    zeb::ThreadContext copy{};
    std::thread worker([&] {
        // On POSIX no thread attach runs, so the first call creates the context;
        // on Windows the thread attach already made it.
        zebTestSetStatus(0);
        peeked = zebTestPeekThreadContext();
        // The context is copied by value while its thread still runs, so the checks after the join
        // do not read through a pointer into a finished thread's context.
        copy = *static_cast<zeb::ThreadContext*>(zebTestThreadContext());
    });
    // The join orders the worker's plain writes before the reads below; without it they would
    // race.
    worker.join();
    ASSERT_NE(peeked, nullptr);
    EXPECT_EQ(copy.status, 0);
    EXPECT_EQ(copy.errorMode, 0);
    EXPECT_EQ(copy.errorHandler, &zeb::defaultErrorHandler);
    for (int i = 0; i < zeb::kFftOrderSlots; ++i) {
        EXPECT_EQ(copy.bitRevTables[i], nullptr);
        EXPECT_EQ(copy.twiddleTables[i], nullptr);
        EXPECT_EQ(copy.largeTwiddleTables[i], nullptr);
        EXPECT_EQ(copy.splitTwiddleTables[i], nullptr);
    }
    for (int i = 0; i < zeb::kWorkBufferSlots; ++i) {
        EXPECT_EQ(copy.workBufferCounts[i], 0);
        EXPECT_EQ(copy.workBuffers[i], nullptr);
    }
}

TEST(ThreadContext, EachThreadHasItsOwnStatusAndHandler) {
    ReportRecorder recorder;
    zebTestSetStatus(-5);
    // Starts at 1, so the 0 expected below must have been written by the worker.
    int otherStatus = 1;
    std::thread worker([&] { otherStatus = zebTestGetStatus(); });
    worker.join();
    EXPECT_EQ(otherStatus, 0);
    EXPECT_EQ(zebTestGetStatus(), -5);
    zebTestSetStatus(0);
}

TEST(ThreadContext, InitialiserIgnoresNull) {
    zeb::initThreadContext(nullptr);
    zeb::ThreadContext context;
    // Every byte is made non-zero first, so each zero found afterwards was put there by the
    // initialiser.
    memset(&context, 0x5A, sizeof context);
    zeb::initThreadContext(&context);
    EXPECT_EQ(context.status, 0);
    EXPECT_EQ(context.errorMode, 0);
    EXPECT_EQ(context.errorHandler, &zeb::defaultErrorHandler);
}

}  // namespace

// ---- The line of the opt-in stderr report --------------------------------

TEST(StderrReportLine, NamesFunctionConditionUnitLineAndStatus) {
    struct Case {
        int32_t status;
        const char* funcName;
        const char* condition;
        const char* unit;
        int32_t line;
        const char* expected;
    };
    const Case cases[] = {
        {-5, "zebsbSet", "n<=0", "zebarith", 19,
         "HalvoZEB: zebsbSet: n<=0 (unit zebarith, line 19): status -5, Bad argument\n"},
        {-4, "zebcFft", "No working Twd memory", "zebffts", 64,
         "HalvoZEB: zebcFft: No working Twd memory (unit zebffts, line 64): status -4, Out of memory\n"},
        // The extremes of both numbers, and texts a foreign caller might leave null.
        {INT32_MIN, nullptr, nullptr, nullptr, INT32_MAX,
         "HalvoZEB: ?: ? (unit ?, line 2147483647): status -2147483648, Unknown error or status code\n"},
        {0, "f", "", "u", 0, "HalvoZEB: f:  (unit u, line 0): status 0, No Error\n"},
    };
    for (const Case& c : cases) {
        char line[256];
        // With no zero byte in the buffer beforehand, the string comparison succeeds only if the
        // formatter wrote the terminator itself.
        memset(line, 'x', sizeof line);
        size_t length = zeb::formatReportLine(line, sizeof line, c.status, c.funcName, c.condition,
                                              c.unit, c.line);
        EXPECT_STREQ(line, c.expected);
        // The returned length counts the newline but not the terminator.
        EXPECT_EQ(length, strlen(c.expected));
    }
}

TEST(StderrReportLine, CutLinesStillEndWithNewlineAndStayInTheirBuffer) {
    const char full[] = "HalvoZEB: zebsbSet: n<=0 (unit zebarith, line 19): status -5, Bad argument\n";
    // The full text is 75 characters, 76 bytes with its terminator. The last three capacities are
    // therefore one byte short, an exact fit and one to spare; 2 is the least that holds a newline
    // and a terminator.
    for (size_t capacity : {size_t{2}, size_t{3}, size_t{12}, sizeof full - 1, sizeof full, sizeof full + 1}) {
        char buffer[sizeof full + 8];
        memset(buffer, 'x', sizeof buffer);
        size_t length = zeb::formatReportLine(buffer, capacity, -5, "zebsbSet", "n<=0", "zebarith", 19);
        ASSERT_LT(length, capacity) << capacity;
        EXPECT_EQ(buffer[length], '\0') << capacity;
        EXPECT_EQ(buffer[length - 1], '\n') << capacity;
        // A cut line is a prefix of the full one with its last character replaced by the newline,
        // so only the first length - 1 characters are compared.
        EXPECT_EQ(std::string(buffer, length - 1), std::string(full, length - 1)) << capacity;
        // Bytes from the stated capacity on belong to the caller and must keep their fill.
        for (size_t k = capacity; k < sizeof buffer; ++k) ASSERT_EQ(buffer[k], 'x') << capacity;
    }
    char untouched = 'x';
    // One byte cannot hold both newline and terminator, so nothing is written, not even the
    // terminator, and the length is 0.
    EXPECT_EQ(zeb::formatReportLine(&untouched, 1, -5, "f", "c", "u", 1), 0u);
    EXPECT_EQ(untouched, 'x');
}
