// What one run of a call produced, and the judgements on it: against the
// model of the checks, against independent references (exact where the
// library promises bits, bounded where it promises accuracy), and between
// tiers where they must agree.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "input.h"

namespace zebfuzz {

struct Report {
    int32_t status;
    const char* funcName;
    const char* condition;
    const char* sourceUnit;
    int32_t line;
};

struct Outcome {
    bool ran = false;
    int placement = 0;              // 0 offset from the leading page, 1 flush at the end
    std::vector<uint32_t> a, b;     // the vectors' contents afterwards
    std::vector<Report> reports;
    int32_t statusBefore = 0;
    int32_t statusAfter = 0;
    uint32_t result[4] = {};        // scalar results, as bits
    uintptr_t addrA = 0, addrB = 0; // where the vectors were
};

// Empty when the outcome is right for `tier`, else what is wrong.
std::string checkOutcome(const Call& call, int tier, const Outcome& outcome);
// Empty when two outcomes of the same call agree where the library promises
// the same bits (different tiers, or the same tier at another placement).
std::string checkAgreement(const Call& call, int tierX, const Outcome& x, int tierY,
                           const Outcome& y);

}  // namespace zebfuzz
