#include "wide.h"

#include "cpuid.h"
#include "testing.h"

// The kernel declarations of tier 5 that forward through the set.
#include "arith/kernels.h"
#include "elem/kernels.h"
#include "fft/kernels.h"
#include "vec/kernels.h"

namespace zeb {

namespace {
bool g_wideSupported = false;

constexpr tier5::KernelSet kSse2Kernels = {
#define ZEB_SSE2_FORM(name, result, params, args, wideForm) &tier5::sse2::name,
    ZEB_WIDE_KERNEL_LIST(ZEB_SSE2_FORM)
#undef ZEB_SSE2_FORM
};
constexpr tier5::KernelSet kWideKernels = {
#define ZEB_WIDE_FORM(name, result, params, args, wideForm) &tier5::wideForm::name,
    ZEB_WIDE_KERNEL_LIST(ZEB_WIDE_FORM)
#undef ZEB_WIDE_FORM
};

// Constant-initialised: the SSE2 set until tier 5 is bound on a processor
// that can run the wide one.
tier5::KernelSet g_kernels = kSse2Kernels;
bool g_wideBound = false;

constexpr uint32_t kLeaf1EcxOsxsave = 1u << 27;
constexpr uint32_t kLeaf1EcxAvx = 1u << 28;
constexpr uint32_t kLeaf7EbxAvx2 = 1u << 5;
constexpr uint32_t kXcr0SseAndAvxState = (1u << 1) | (1u << 2);

uint32_t readXcr0() {
    uint32_t eax, edx;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return eax;
}
}  // namespace

void readWideSupport() {
    g_wideSupported = false;
    CpuidWords words;
    if (!readCpuid(words) || words.maxLeaf < 7) return;
    // XGETBV exists only where leaf 1 reports OSXSAVE; it is asked nothing
    // before that.
    if ((words.leaf1Ecx & (kLeaf1EcxOsxsave | kLeaf1EcxAvx)) != (kLeaf1EcxOsxsave | kLeaf1EcxAvx))
        return;
    if ((words.leaf7Ebx & kLeaf7EbxAvx2) == 0) return;
    g_wideSupported = (readXcr0() & kXcr0SseAndAvxState) == kXcr0SseAndAvxState;
}

bool wideSupported() { return g_wideSupported; }

bool bindTier5Kernels(bool wide) {
    g_wideBound = wide && g_wideSupported;
    g_kernels = g_wideBound ? kWideKernels : kSse2Kernels;
    return g_wideBound;
}

bool widePathBound() { return g_wideBound; }

// Tier 5's kernels as the entry functions call them.
#define ZEB_FORWARD(name, result, params, args, wideForm) \
    result tier5::name params { return g_kernels.name args; }
ZEB_WIDE_KERNEL_LIST(ZEB_FORWARD)
#undef ZEB_FORWARD

}  // namespace zeb
