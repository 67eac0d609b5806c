// An independent model of the documented argument checks: for a call, the
// reports the library must make, in order, before it does any work.
#pragma once

#include <stdint.h>

#include <vector>

#include "input.h"

namespace zebfuzz {

struct ExpectedReport {
    int32_t status;
    const char* condition;
};

struct CheckModel {
    const char* funcName;
    const char* sourceUnit;
    std::vector<ExpectedReport> reports;
    // True when the call must not touch its vectors at all: a failed check,
    // or an FFT call that only obtains or releases tables.
    bool untouched;
};

CheckModel modelChecks(const Call& call);

// The source unit whose texts the export's reports carry.
const char* sourceUnitOf(Op op);

}  // namespace zebfuzz
