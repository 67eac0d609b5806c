/*
 * Predicts, from a decoded call alone, which error reports the library must raise and whether the
 * call may touch its vectors. modelChecks selects an ordered list of conditions by operation and
 * passes it to firstFailing; the FFT and the float-to-integer conversion have functions of their
 * own because their rules differ. The order within a list matters, since it decides which report
 * is expected when several arguments are bad. No state is kept between calls, so the result
 * depends on the call only.
 */
#include "checks.h"

namespace zebfuzz {

namespace {

// Status expected with a failed argument check; a failed table allocation in fftChecks expects -4
// instead.
constexpr int32_t kBad = -5;

// Checks that stop at the first failure, each (failed, text).
struct Check {
    bool failed;
    // Points at a string literal, so the copy kept in a report outlives the list.
    const char* condition;
};

// The caller evaluates every condition while building the list, so no condition may rely on an
// earlier one having passed.
void firstFailing(CheckModel& model, std::initializer_list<Check> checks) {
    for (const Check& check : checks)
        if (check.failed) {
            model.reports.push_back({kBad, check.condition});
            model.untouched = true;
            return;
        }
}

void fftChecks(const Call& call, CheckModel& model) {
    const int32_t f = call.flags;
    // Tested ahead of the order range, so a release with order 40 expects no report.
    if (f & 8) {  // FFT_RELEASE: nothing checked, samples not looked at
        model.untouched = true;
        return;
    }
    if (call.order < 0) return firstFailing(model, {{true, "order<0"}});
    if (call.order > 31) return firstFailing(model, {{true, "order>31"}});
    // The table step comes next. The runner releases the order's tables
    // before a call whose allocations fail, so nothing is cached for it.
    if (call.failAllocations) {
        model.reports.push_back({-4, "No working Twd memory"});
        model.untouched = true;
        return;
    }
    // Returns before the sample and direction checks: flags of 4 alone with a null vector expect
    // no report. The order range and the allocation still count, as they come earlier.
    if (f & 4) {  // FFT_INIT
        model.untouched = true;
        return;
    }
    // With flags 0xC3 and a valid vector the second and fourth conditions both hold, but only the
    // second is reported.
    firstFailing(model, {{call.nullA, "samps==0"},
                         {(f & 1) && (f & 2), "(flags & 1) && (flags & 2)"},
                         {(f & 1) == 0 && (f & 2) == 0, "(flags & 1)==0 && (flags & 2)==0"},
                         {(f & 64) && (f & 128), "(flags & 64) && (flags & 128)"},
                         {(f & 64) && (f & 32), "(flags & 64) && (flags & 32)"},
                         {(f & 32) && (f & 128), "(flags & 32) && (flags & 128)"}});
}

void floatToIntChecks(const Call& call, CheckModel& model) {
    // Every check runs; each failure is reported.
    const int32_t rounding = call.flags & 0x780;
    // Exactly one of the four bits under the 0x780 mask must be set: 0x100 passes, while 0 and
    // 0x180 fail.
    const bool oneRounding = rounding == 0x80 || rounding == 0x100 || rounding == 0x200 ||
                             rounding == 0x400;
    const Check checks[] = {
        {call.len <= 0, "len<=0"},
        {call.nullB, "src==0"},
        {call.nullA, "dst==0"},
        {call.intBits != 8 && call.intBits != 16 && call.intBits != 32,
         "Invalid size of an integer"},
        {!oneRounding, "Invalid conversion flag"},
    };
    for (const Check& check : checks)
        if (check.failed) model.reports.push_back({kBad, check.condition});
    // Length 0 with a null destination gives two reports, and any report at all means the vectors
    // stay untouched.
    model.untouched = !model.reports.empty();
}

}  // namespace

const char* sourceUnitOf(Op op) {
    switch (op) {
        case Op::SbSet: case Op::CbSet: case Op::CbZero: case Op::SbCopy: case Op::CbCopy:
        case Op::SbAdd1: case Op::SbSub1: case Op::SbMpy1: case Op::SbSub2: case Op::SbMpy2:
        case Op::CbMpy2: case Op::CAdd: case Op::CMpy: return "zebarith";
        case Op::CFft: return "zebffts";
        case Op::CbMag: case Op::SbFloatToInt: return "zebcvrts";
        case Op::CWinHann: return "zebwin";
        case Op::SbLg1: return "zeblg";
        case Op::SbExp1: return "zeblnexp";
        case Op::SbThresh1: case Op::WbThresh1: case Op::SMax: case Op::SMin: return "zebvec";
        default: return "";
    }
}

CheckModel modelChecks(const Call& call) {
    CheckModel model{opName(call.op), sourceUnitOf(call.op), {}, false};
    const bool lenBad = call.len <= 0;
    switch (call.op) {
        case Op::SbSet: case Op::CbSet: case Op::CbZero:
        case Op::SbAdd1: case Op::SbSub1: case Op::SbMpy1:
            firstFailing(model, {{lenBad, "n<=0"}, {call.nullA, "dst==0"}});
            break;
        case Op::SbCopy: case Op::CbCopy: case Op::SbMpy2: case Op::CbMpy2:
            firstFailing(model, {{lenBad, "n<=0"}, {call.nullB, "src==0"}, {call.nullA, "dst==0"}});
            break;
        case Op::SbSub2:
            firstFailing(model, {{lenBad, "n<=0"}, {call.nullB, "val==0"}, {call.nullA, "dst==0"}});
            break;
        case Op::CFft: fftChecks(call, model); break;
        case Op::CbMag:
            firstFailing(model, {{lenBad, "length<=0"}, {call.nullA, "mag==0"},
                                 {call.nullB, "src==0"}});
            break;
        // The pointer comes before the length here, unlike the other vector operations, and the
        // smallest accepted length is 3.
        case Op::CWinHann:
            firstFailing(model, {{call.nullA, "Null pointer to buffer"},
                                 {call.len <= 2, "Bad number of items"}});
            break;
        case Op::SbLg1: firstFailing(model, {{lenBad, "len<=0"}, {call.nullA, "src==0"}}); break;
        case Op::SbExp1:
        case Op::SbThresh1:
        case Op::WbThresh1:
        case Op::SMax:
        case Op::SMin: firstFailing(model, {{lenBad, "len<=0"}, {call.nullA, "vec==0"}}); break;
        case Op::SbFloatToInt: floatToIntChecks(call, model); break;
        default: break;  // zebcAdd, zebcMpy, the allocators and the version check nothing
    }
    return model;
}

}  // namespace zebfuzz
