// Shared test support: tier parameterisation, a recording error handler,
// guarded buffers and bit helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "HalvoZEB.h"
#include "bit_patterns.h"
#include "guard_pages.h"
#include "runnable_tiers.h"
#include "testing_hooks.h"

namespace zebtest {

// ---- Bits (bits, fromBits: bit_patterns.h) ---------------------------------

// ---- Tiers (runnableTiers, nativeTier: runnable_tiers.h) ------------------
std::string tierName(const ::testing::TestParamInfo<int>& info);

// Binds the parameter's tier for the test and the native tier afterwards.
class TierTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override;
    void TearDown() override;
    int tier() const { return GetParam(); }
};

#define ZEB_INSTANTIATE_TIERS(suite) \
    INSTANTIATE_TEST_SUITE_P(Tiers, suite, ::testing::ValuesIn(::zebtest::runnableTiers()), \
                             ::zebtest::tierName)
// A suite of what tier 0 alone does.
#define ZEB_INSTANTIATE_TIER0(suite) \
    INSTANTIATE_TEST_SUITE_P(Tier0, suite, ::testing::Values(0), ::zebtest::tierName)

// ---- Reports ---------------------------------------------------------------
struct Report {
    int status;
    std::string funcName;
    std::string condition;
    std::string sourceUnit;
    int line;
};

// Installs, for the calling thread, a handler that records every report and
// returns; the default handler comes back on destruction.
class ReportRecorder {
  public:
    ReportRecorder();
    ~ReportRecorder();
    const std::vector<Report>& reports() const;
    void clear();
    // Exactly one report with these texts (status -5 unless given).
    ::testing::AssertionResult expectOnly(const char* funcName, const char* condition,
                                          const char* sourceUnit, int status = -5) const;
    ::testing::AssertionResult expectNone() const;
};

// ---- Guarded buffers (GuardedBytes, GuardPages: guard_pages.h) -------------
// `count` elements of T in a GuardedBytes block.
template <typename T>
class Guarded {
  public:
    Guarded(size_t count, size_t offsetBytes = 0)
        : bytes_(count * sizeof(T), offsetBytes), count_(count) {}
    T* data() const { return static_cast<T*>(bytes_.data()); }
    T& operator[](size_t i) const { return data()[i]; }
    size_t size() const { return count_; }
    bool intact() const { return bytes_.intact(); }
    void assign(const std::vector<T>& values) {
        for (size_t i = 0; i < count_ && i < values.size(); ++i) data()[i] = values[i];
    }
    std::vector<T> values() const { return std::vector<T>(data(), data() + count_); }

  private:
    GuardedBytes bytes_;
    size_t count_;
};

// ---- Floating-point environment ------------------------------------------------
// The x87 precision-control field: 24, 53 or 64 significand bits. Windows
// starts processes at 53, Linux at 64; the library never changes it.
int x87PrecisionBits();

}  // namespace zebtest
