// Differential fuzzer over the 27 exports. Each input is a short sequence of
// calls (input.h). The sequence runs once per tier this processor can run,
// each call twice: with its vectors `offset` bytes past a leading guard page
// and flush against a trailing one. Every run is judged against the model of
// the argument checks and independent references (oracles.h); the runs of
// one call are then compared across tiers and placements where the library
// promises the same bits. Where the processor and the system hold the AVX
// state, tier 5 runs twice, with its wide kernels and with its SSE2 ones, and
// the two must give the same bits in every output. Any finding aborts, so
// libFuzzer keeps the input.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "HalvoZEB.h"
#include "arena.h"
#include "checks.h"
#include "bit_patterns.h"
#include "input.h"
#include "oracles.h"
#include "runnable_tiers.h"
#include "stats.h"
#include "testing_hooks.h"

using namespace zebfuzz;

namespace {

// ---- Reports --------------------------------------------------------------------

std::vector<Report> g_reports;

// Installed as the library's error handler in LLVMFuzzerInitialize. It appends each report to
// g_reports in arrival order, so runCall can copy the list into the outcome, and hands the status
// back unchanged.
int32_t ZEBAPI recordReport(int32_t status, const char* funcName, const char* condition,
                            const char* sourceUnit, int32_t line) {
    g_reports.push_back({status, funcName, condition, sourceUnit, line});
    return status;
}

// ---- Tiers ------------------------------------------------------------------------

struct TierPlan {
    int tier;
    bool wide;  // tier 5: its wide kernels, else its SSE2 ones
};
// Filled once by planTiers and then walked for every input. The order of the plans is also the
// order of the runs that are compared at the end.
std::vector<TierPlan> g_plans;

// Every populated tier binds whole; one that does not is a finding. Tier 5
// binds the kernels the plan asks for.
void bindTier(int tier, bool wide = false) {
    // Both the return value and the tier read back must agree, because a bind that failed leaves
    // the old slots in place and the following runs would be credited to the wrong tier.
    if (zebTestBindTier(tier) != 1 || zebTestBoundTier() != tier) {
        fprintf(stderr, "zeb_fuzz: tier %d does not bind\n", tier);
        abort();
    }
    // The kernel choice is set explicitly for both values of `wide`, so a tier 5 plan does not
    // inherit the setting of the plan before it. For other tiers the setting is left alone.
    if (tier == 5 && (zebTestSetWidePath(wide ? 1 : 0) != 1 || zebTestWidePath() != (wide ? 1 : 0))) {
        fprintf(stderr, "zeb_fuzz: tier 5 does not bind its %s kernels\n", wide ? "wide" : "SSE2");
        abort();
    }
}

// Builds one plan per runnable tier, plus a wide one placed ahead of the plain one for tier 5.
// With tiers 0, 4 and 5 runnable and wide kernels supported, the plans are 0, 4, 5 (wide), 5. Tier
// 0 is left bound at the end.
void planTiers() {
    for (int tier : zebtest::runnableTiers()) {
        if (tier == 5 && zebTestWideSupported()) g_plans.push_back({5, true});
        g_plans.push_back({tier, false});
    }
    const int cls = zebTestProcessorClass();
    fprintf(stderr, "zeb_fuzz: processor class %d; every export runs in tier", cls);
    for (const TierPlan& plan : g_plans) fprintf(stderr, " %d%s", plan.tier, plan.wide ? " (wide)" : "");
    fprintf(stderr, "\n");
    bindTier(0);
}

// Tier 5's two kernel sets, at the same placement: every output bit alike,
// NaN payloads, reports and status included.
std::string samePaths(const Call& call, const Outcome& wide, const Outcome& sse2) {
    // Formats the first differing word. Both outcomes come from the same placement, so naming the
    // one in `wide` is enough.
    auto at = [&](const char* what, size_t i, uint32_t w, uint32_t s) {
        char text[256];
        snprintf(text, sizeof text,
                 "tier 5 placement %d: %s[%zu] is 0x%08x with the wide kernels, 0x%08x with the SSE2 ones",
                 wide.placement, what, i, w, s);
        return std::string(opName(call.op)) + ": " + text;
    };
    // The sizes must match before the loops below, which index the SSE2 vectors with the wide
    // run's bounds.
    if (wide.a.size() != sse2.a.size() || wide.b.size() != sse2.b.size()) return "tier 5's paths differ in size";
    for (size_t i = 0; i < wide.a.size(); ++i)
        if (wide.a[i] != sse2.a[i]) return at("a", i, wide.a[i], sse2.a[i]);
    for (size_t i = 0; i < wide.b.size(); ++i)
        if (wide.b[i] != sse2.b[i]) return at("b", i, wide.b[i], sse2.b[i]);
    // Raw words are compared, not floats, so -0 differs from +0 and two NaNs match only with the
    // same payload.
    for (size_t i = 0; i < 4; ++i)
        if (wide.result[i] != sse2.result[i]) return at("result", i, wide.result[i], sse2.result[i]);
    if (wide.statusAfter != sse2.statusAfter || wide.reports.size() != sse2.reports.size())
        return std::string(opName(call.op)) + ": tier 5's paths report differently";
    // A report is matched by status and line; its texts are not compared here.
    for (size_t i = 0; i < wide.reports.size(); ++i)
        if (wide.reports[i].status != sse2.reports[i].status || wide.reports[i].line != sse2.reports[i].line)
            return std::string(opName(call.op)) + ": tier 5's paths report differently";
    return "";
}

// The FFT caches tables per thread in the bound tier's layout; each tier's
// sequence releases all of them before the next tier is bound.
void releaseFftTables() {
    // Covers orders 0 to 31 both with and without FFT_OUT_BITREV, since the release calls take the
    // flag into account separately. Samples are not needed to release tables, hence the null
    // pointer.
    for (int order = 0; order <= 31; ++order) {
        zebcFft(nullptr, order, FFT_RELEASE);
        zebcFft(nullptr, order, FFT_RELEASE | FFT_OUT_BITREV);
    }
    // Reports raised by these release calls belong to no fuzzed call, so they are dropped.
    g_reports.clear();
}

// ---- Floating-point state ----------------------------------------------------------

struct FpState {
    // SSE control and status: the six low bits are sticky exception flags, the bits above them
    // hold the exception masks and the rounding and denormal modes.
    uint32_t mxcsr;
    uint16_t control;
    // The x87 tag word has two bits per register, and 11 means empty, so 0xFFFF stands for all
    // eight registers being free.
    uint16_t tags;
};

FpState readFpState() {
    FpState s;
    uint8_t env[28];
    __asm__ volatile("stmxcsr %0" : "=m"(s.mxcsr));
    // fnstenv masks all x87 exceptions once it has stored the environment, so fldenv loads the
    // same image back; without it, reading the state would change the control word being checked.
    __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(env)::"memory");
    // In the 28-byte environment the control word is at byte 0 and the tag word at byte 8.
    memcpy(&s.control, env, 2);
    memcpy(&s.tags, env + 8, 2);
    return s;
}

// ldmxcsr faults if a reserved bit is set, so callers must pass a valid MXCSR value.
void setMxcsr(uint32_t value) { __asm__ volatile("ldmxcsr %0" ::"m"(value)); }

// ---- Running one call ----------------------------------------------------------------

GuardedRegion* g_regionA;
GuardedRegion* g_regionB;
// The version record first seen for each tier, indexed by tier number. Later queries on that tier
// must return the same address.
const LibVersion* g_version[6];

std::string describeCall(const Call& c) {
    char text[512];
    snprintf(text, sizeof text,
             "%s len %d offset %u alias %d nullA %d nullB %d failAllocations %d order %d flags 0x%x "
             "intBits %d relOp %d scalarA 0x%08x scalarB 0x%08x",
             opName(c.op), c.len, c.offset, c.alias, c.nullA, c.nullB, c.failAllocations, c.order,
             c.flags, c.intBits,
             c.relOp, c.scalarA, c.scalarB);
    std::string s = text;
    auto dump = [&s, &text](const char* name, const std::vector<uint32_t>& v) {
        if (v.empty()) return;
        s += std::string("\n  ") + name + ":";
        // Prints at most 16 words per vector to keep a report readable; a longer vector ends in
        // dots.
        for (size_t i = 0; i < v.size() && i < 16; ++i) {
            snprintf(text, sizeof text, " %08x", v[i]);
            s += text;
        }
        if (v.size() > 16) s += " ...";
    };
    dump("a", c.a);
    dump("b", c.b);
    return s;
}

// The abort makes libFuzzer keep the input, so this must be reached for every failed judgement and
// does not return to the caller.
[[noreturn]] void finding(const Call& call, int tier, const std::string& what) {
    fprintf(stderr, "\n==== zeb_fuzz finding (tier %d) ====\n%s\ncall: %s\n", tier, what.c_str(),
            describeCall(call).c_str());
    abort();
}

// Each vector element sits in the low bytes of a 32-bit word, and the processor is little-endian,
// so copying the first elementBytes bytes stores the low part. With 2-byte elements, 0x00015678 is
// written as 78 56. elementBytes must not exceed 4.
void writeElements(uint8_t* p, const std::vector<uint32_t>& v, size_t elementBytes) {
    for (size_t i = 0; i < v.size(); ++i) memcpy(p + i * elementBytes, &v[i], elementBytes);
}

std::vector<uint32_t> readElements(const uint8_t* p, size_t count, size_t elementBytes) {
    // Starting from zero makes the unused high bytes of short elements 0: a stored 16-bit -1 reads
    // back as 0x0000FFFF, with no sign extension.
    std::vector<uint32_t> v(count, 0);
    for (size_t i = 0; i < count; ++i) memcpy(&v[i], p + i * elementBytes, elementBytes);
    return v;
}

// Reinterprets the bits rather than converting the number, so 0x3F800000 becomes 1.0.
float asFloat(uint32_t b) { return zebtest::fromBits(b); }
uint32_t asBits(float v) { return zebtest::bits(v); }

// The allocators, the release and the version query are judged here.
void runFrameCall(const Call& call, int tier) {
    // Judges one allocation and then frees it. A count of zero or more must give a non-null block
    // on a 32-byte boundary; a negative count may give null, but a block that does come back must
    // still be aligned.
    auto block = [&](void* p, size_t elementBytes) {
        if (p != nullptr && reinterpret_cast<uintptr_t>(p) % 32 != 0)
            finding(call, tier, "block not on a 32-byte boundary");
        if (call.len >= 0 && p == nullptr) finding(call, tier, "allocation returned null");
        if (p != nullptr && call.len > 0) {
            // The whole block is usable (AddressSanitizer watches its end).
            memset(p, 0x5A, static_cast<size_t>(call.len) * elementBytes);
            const auto* bytes = static_cast<const uint8_t*>(p);
            if (bytes[static_cast<size_t>(call.len) * elementBytes - 1] != 0x5A)
                finding(call, tier, "block contents lost");
        }
        zebFree(p);
    };
    switch (call.op) {
        case Op::SMalloc: block(zebsMalloc(call.len), 4); break;
        case Op::CMalloc: block(zebcMalloc(call.len), 8); break;
        case Op::Free:
            zebFree(nullptr);
            // The remainder keeps the count between 0 and 256: a length of 1000 allocates 229
            // elements. Lengths of zero or below allocate 0.
            zebFree(zebcMalloc(call.len > 0 ? call.len % 257 : 0));
            break;
        case Op::GetLibVersion: {
            const LibVersion* v = zebGetLibVersion();
            // Indexed by tier. The null entries belong to tiers 1 to 3, which are never populated,
            // so strcmp does not meet them.
            static const char* const kNames[6] = {"zebgnl.lib", nullptr, nullptr, nullptr,
                                                  "zebs1l.lib", "zebs2l.lib"};
            if (v == nullptr) finding(call, tier, "null version record");
            if (g_version[tier] != nullptr && g_version[tier] != v)
                finding(call, tier, "version record moved between calls");
            g_version[tier] = v;
            if (v->majorVersion != 4 || v->minorVersion != 5 || v->buildNumber != 0 ||
                strcmp(v->libraryName, kNames[tier]) || strcmp(v->versionText, "4.5 ") ||
                strcmp(v->internalVersionText, "[4.5.2.82, 09/06/00]") ||
                strcmp(v->buildDateText, "Sep  7 2000") ||
                strcmp(v->callingConventionText, "Microsoft*"))
                finding(call, tier, std::string("version record wrong: ") + v->libraryName);
            break;
        }
        default: break;
    }
}

using WbThreshCell = void(ZEBAPI*)(int16_t*, int32_t, int32_t, int32_t);

// Runs one call at one placement: lays the vectors out in the guarded regions, sets a known status
// and floating-point state, makes the call, then checks that state and the canaries before reading
// the outputs back. Whether the results are right is left to checkOutcome and checkAgreement; here
// a finding means a side effect outside the contract.
Outcome runCall(const Call& call, int tier, int placement) {
    Outcome o;
    o.ran = true;
    o.placement = placement;
    const bool untouched = modelChecks(call).untouched;
    const bool atEnd = placement == 1;
    // A vector that ends at the trailing page has its start fixed by its size, so the offset
    // applies to placement 0 alone.
    const size_t offset = atEnd ? 0 : call.offset;
    // For the in-place magnitude, one buffer holds the complex input and receives the magnitudes
    // in its first half. Three elements take 6 words, or 24 bytes, and the results fill the first
    // 12.
    const bool magAlias = call.op == Op::CbMag && call.alias;
    const size_t eA = elementBytesA(call);

    uint8_t* pA = nullptr;
    uint8_t* pB = nullptr;
    size_t bytesA = 0, bytesB = 0;
    if (hasA(call)) {
        bytesA = magAlias ? call.b.size() * 4 : call.a.size() * eA;
        pA = g_regionA->place(bytesA, atEnd, offset);
        // First armed with the vector itself addressable, because writeElements has to fill it
        // before it can be poisoned.
        g_regionA->arm(pA, bytesA, false);
        writeElements(pA, magAlias ? call.b : call.a, magAlias ? 4 : eA);
    }
    if (hasB(call) && !call.alias) {
        bytesB = call.b.size() * 4;
        pB = g_regionB->place(bytesB, atEnd, offset);
        g_regionB->arm(pB, bytesB, false);
        writeElements(pB, call.b, 4);
    }
    // An aliased second operand is the first vector itself. Region B is then neither armed nor
    // checked.
    if (call.alias) pB = pA;
    // Armed again now that the contents are in place. When the model says the vectors must stay
    // untouched, this also poisons them, so an instrumented read is caught as well as a write.
    if (pA != nullptr) g_regionA->arm(pA, bytesA, untouched);
    if (pB != nullptr && !call.alias) g_regionB->arm(pB, bytesB, untouched);
    o.addrA = reinterpret_cast<uintptr_t>(pA);
    o.addrB = reinterpret_cast<uintptr_t>(pB);

    // Null replaces the pointer after placement, so the region stays armed and its canaries are
    // still checked for a call that was given null.
    void* A = call.nullA ? nullptr : pA;
    void* Bv = call.nullB ? nullptr : pB;
    auto* fA = static_cast<float*>(A);
    auto* cA = static_cast<FloatComplex*>(A);
    auto* fB = static_cast<float*>(Bv);
    auto* cB = static_cast<FloatComplex*>(Bv);
    const float sA = asFloat(call.scalarA), sB = asFloat(call.scalarB);
    const int32_t n = call.len;

    // A table cached by an earlier call would spare this one its allocation, so both kinds for
    // this order are released first. Then no allocation is skipped and the next 2^30 fail.
    if (call.failAllocations) {
        zebcFft(nullptr, call.order, FFT_RELEASE);
        zebcFft(nullptr, call.order, FFT_RELEASE | FFT_OUT_BITREV);
        zebTestFailAllocations(0, 1 << 30);
    }
    // Cleared after the release calls above, so that only reports of the call under test are
    // collected.
    g_reports.clear();
    // A fixed starting status, kept beside statusAfter so that a change made by the call can be
    // seen.
    o.statusBefore = 77;
    zebTestSetStatus(o.statusBefore);
    // Sticky exception flags the caller already had; no call may lose them.
    const uint32_t mxcsrBefore = 0x1F80u | (call.offset & 0x3Fu);
    // 0x1F80 masks every exception and rounds to nearest; the offset's low six bits become flags
    // already raised. Offset 5 gives 0x1F85, with the invalid and divide-by-zero flags set.
    setMxcsr(mxcsrBefore);
    const FpState before = readFpState();
    switch (call.op) {
        case Op::SbSet: zebsbSet(sA, fA, n); break;
        case Op::CbSet: zebcbSet(sA, sB, cA, n); break;
        case Op::CbZero: zebcbZero(cA, n); break;
        case Op::SbCopy: zebsbCopy(fB, fA, n); break;
        case Op::CbCopy: zebcbCopy(cB, cA, n); break;
        case Op::SbAdd1: zebsbAdd1(sA, fA, n); break;
        case Op::SbSub1: zebsbSub1(sA, fA, n); break;
        case Op::SbMpy1: zebsbMpy1(sA, fA, n); break;
        case Op::SbSub2: zebsbSub2(fB, fA, n); break;
        case Op::SbMpy2: zebsbMpy2(fB, fA, n); break;
        case Op::CbMpy2: zebcbMpy2(cB, cA, n); break;
        case Op::CAdd:
        // The four words of call.a hold both operands. The operation runs in both orders, a with b
        // into result words 0 and 1, b with a into words 2 and 3.
        case Op::CMpy: {
            const FloatComplex a{asFloat(call.a[0]), asFloat(call.a[1])};
            const FloatComplex b{asFloat(call.a[2]), asFloat(call.a[3])};
            const FloatComplex ab = call.op == Op::CAdd ? zebcAdd(a, b) : zebcMpy(a, b);
            const FloatComplex ba = call.op == Op::CAdd ? zebcAdd(b, a) : zebcMpy(b, a);
            o.result[0] = asBits(ab.re);
            o.result[1] = asBits(ab.im);
            o.result[2] = asBits(ba.re);
            o.result[3] = asBits(ba.im);
            break;
        }
        case Op::CFft: zebcFft(cA, call.order, call.flags); break;
        case Op::CbMag: zebcbMag(cB, magAlias ? fB : fA, n); break;
        case Op::CWinHann: zebcWinHann(cA, n); break;
        case Op::SbLg1: zebsbLg1(fA, n); break;
        case Op::SbExp1: zebsbExp1(fA, n); break;
        case Op::SbThresh1: zebsbThresh1(fA, n, sA, call.relOp); break;
        case Op::WbThresh1: {
            // The threshold's whole 4-byte cell, high half included.
            const auto cell = reinterpret_cast<WbThreshCell>(reinterpret_cast<void*>(&zebwbThresh1));
            cell(static_cast<int16_t*>(A), n, static_cast<int32_t>(call.scalarA), call.relOp);
            break;
        }
        case Op::SMax: o.result[0] = asBits(zebsMax(fA, n)); break;
        case Op::SMin: o.result[0] = asBits(zebsMin(fA, n)); break;
        case Op::SbFloatToInt: zebsbFloatToInt(fB, A, n, call.intBits, call.flags); break;
        default: runFrameCall(call, tier); break;
    }
    // Read before the harness does anything else, since its own arithmetic could raise flags that
    // would be blamed on the call.
    const FpState after = readFpState();
    if (call.failAllocations) zebTestFailAllocations(0, 0);
    o.statusAfter = zebTestGetStatus();
    o.reports = g_reports;
    // Drops the flags planted before the call and those it raised, so they do not reach the
    // harness or the next run.
    setMxcsr(0x1F80u);

    if (after.control != before.control)
        finding(call, tier, "x87 control word changed");
    // MMX instructions mark the x87 registers as in use until emms runs, so a kernel that returns
    // without it shows up here.
    if (after.tags != 0xFFFF)
        finding(call, tier, "x87/MMX register state left in use (tag word not empty)");
    const bool exactMxcsr = call.op == Op::SbFloatToInt && tier != 0;
    // The mask 0xFFC0 lets a call raise new flags but not alter modes or masks; the exact case
    // compares all 16 bits. The second test requires every earlier flag to survive. From 0x1F85, a
    // result of 0x1FA5 passes because it only adds inexact, unless exactness is required, while
    // 0x1FA0 fails because two flags were lost.
    if ((after.mxcsr & (exactMxcsr ? 0xFFFFu : 0xFFC0u)) != (before.mxcsr & (exactMxcsr ? 0xFFFFu : 0xFFC0u)) ||
        (after.mxcsr & before.mxcsr) != before.mxcsr) {
        char text[96];
        snprintf(text, sizeof text, "MXCSR 0x%04x before the call, 0x%04x after", before.mxcsr,
                 after.mxcsr);
        finding(call, tier, text);
    }

    ptrdiff_t changed = 0;
    // Disarming also lifts the poison, so it has to come before the vectors are read back below. A
    // negative offset in the message lies before the vector, one of bytesA or more lies past its
    // end.
    if (pA != nullptr && !g_regionA->disarm(pA, bytesA, &changed))
        finding(call, tier, "wrote outside the first vector at byte offset " + std::to_string(changed));
    if (pB != nullptr && !call.alias && !g_regionB->disarm(pB, bytesB, &changed))
        finding(call, tier, "wrote outside the second vector at byte offset " + std::to_string(changed));
    // An in-place magnitude yields half as many results as there are input words, taken from the
    // start of the shared buffer.
    if (pA != nullptr) o.a = magAlias ? readElements(pA, call.b.size() / 2, 4) : readElements(pA, call.a.size(), eA);
    if (pB != nullptr && !call.alias) o.b = readElements(pB, call.b.size(), 4);
    if (magAlias) o.b = readElements(pA, call.b.size(), 4);  // the one buffer, whole
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The handler holds for the calling thread, and it must be in place before planTiers and the
    // fuzzed calls use the library.
    zebTestSetErrorHandler(recordReport);
    // The regions are reused by every call and live until the process ends. A vector plus its
    // offset must fit in one, or place aborts.
    g_regionA = new GuardedRegion(136 * 1024);
    g_regionB = new GuardedRegion(136 * 1024);
    planTiers();
    atexit(printStats);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<Call> calls = decodeCalls(data, size);
    if (calls.empty()) return 0;
    struct TierRun {
        int tier;
        bool wide;
        Outcome placements[2];
    };
    // Indexed first by call, then by plan, so that all runs of one call sit together for the
    // comparison below.
    std::vector<std::vector<TierRun>> runs(calls.size());
    for (const TierPlan& plan : g_plans) {
        bindTier(plan.tier, plan.wide);
        // The whole sequence runs under one binding, so FFT tables cached by one call are there
        // for the calls after it.
        for (size_t i = 0; i < calls.size(); ++i) {
            const Call& call = calls[i];
            TierRun run{plan.tier, plan.wide, {}};
            for (int placement = 0; placement < 2; ++placement) {
                run.placements[placement] = runCall(call, plan.tier, placement);
                const std::string verdict = checkOutcome(call, plan.tier, run.placements[placement]);
                if (!verdict.empty()) finding(call, plan.tier, verdict);
            }
            // Counted once per plan, not per placement; tier 5 counts twice when both of its
            // kernel sets run.
            noteCall(call.op, plan.tier);
            runs[i].push_back(std::move(run));
        }
        releaseFftTables();
    }
    bindTier(0);
    static unsigned inputs = 0;
    if (++inputs % 1024 == 0 && getenv("ZEB_FUZZ_STATS") != nullptr) printStats();

    for (size_t i = 0; i < calls.size(); ++i) {
        const auto& r = runs[i];
        for (size_t x = 0; x < r.size(); ++x)
            for (size_t y = x; y < r.size(); ++y)
                for (int px = 0; px < 2; ++px)
                    for (int py = 0; py < 2; ++py) {
                        // A run is compared with itself just once, placement 0 against 1.
                        // Different runs are compared in all four placement pairs. Four plans
                        // therefore give 6 * 4 + 4 = 28 comparisons per call.
                        if (x == y && py <= px) continue;
                        // The strict bit comparison needs equal placements; the looser cross-check
                        // below still applies to this pair too.
                        if (r[x].tier == 5 && r[y].tier == 5 && r[x].wide != r[y].wide && px == py) {
                            // Either run may be the wide one as far as this test goes, so the pair
                            // is sorted before its values are labelled in the message.
                            const TierRun& wide = r[x].wide ? r[x] : r[y];
                            const TierRun& sse2 = r[x].wide ? r[y] : r[x];
                            const std::string verdict = samePaths(calls[i], wide.placements[px], sse2.placements[px]);
                            if (!verdict.empty()) finding(calls[i], 5, verdict);
                        }
                        const std::string verdict =
                            checkAgreement(calls[i], r[x].tier, r[x].placements[px], r[y].tier,
                                           r[y].placements[py]);
                        if (!verdict.empty()) finding(calls[i], r[y].tier, verdict);
                    }
    }
    return 0;
}
