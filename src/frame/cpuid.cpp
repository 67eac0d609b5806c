#include "cpuid.h"

#include "testing.h"

namespace zeb {

namespace {

// The testing library can answer in the processor's place (ZEB_TEST_CPUID);
// the leaf logic below runs on its answers just as on the real ones.
void cpuid(uint32_t leaf, uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx) {
    testing::CpuidRegisters injected;
    if (testing::injectedCpuid(leaf, injected)) {
        eax = injected.eax;
        ebx = injected.ebx;
        ecx = injected.ecx;
        edx = injected.edx;
        return;
    }
    __asm__ volatile("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(leaf), "c"(0));
}

// Before the Pentium some processors lack CPUID: the ID flag (bit 21) of
// EFLAGS can then not be toggled.
bool hasCpuid() {
#if defined(__i386__)
    uint32_t before, after;
    __asm__ volatile(
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl $0x200000, %1\n\t"
        "pushl %1\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %1\n\t"
        "pushl %0\n\t"
        "popfl"
        : "=&r"(before), "=&r"(after)
        :
        : "cc");
    return ((before ^ after) & 0x200000) != 0;
#else
    return true;
#endif
}

}  // namespace

bool readCpuid(CpuidWords& words) {
    if (!testing::injectingCpuid() && !hasCpuid()) return false;
    uint32_t eax, ebx, ecx, edx;
    cpuid(0, eax, ebx, ecx, edx);
    words.maxLeaf = eax;
    words.versionWord = 0;
    words.featureWord = 0;
    if (eax >= 1) {
        cpuid(1, eax, ebx, ecx, edx);
        words.versionWord = eax;
        words.featureWord = edx;
        words.leaf1Ecx = ecx;
    }
    if (words.maxLeaf >= 7) {
        cpuid(7, eax, ebx, ecx, edx);
        words.leaf7Ebx = ebx;
    }
    return true;
}

}  // namespace zeb
