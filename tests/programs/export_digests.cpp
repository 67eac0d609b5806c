// Prints one line per fixed case of tier0_cases.h (every export over
// wide-range and special values), for each tier this processor runs:
// "tier <t> <case> <digest>". Two builds of one width print the same lines
// when their tiers compute the same bits, whatever the system around them:
// scripts/test-all compares the Windows DLLs with the Linux libraries.
#include <stdio.h>

#include "testing_hooks.h"
#include "tier0_cases.h"

namespace {
int g_tier = -1;
void print(const char* name, uint32_t digest) { printf("tier %d %s 0x%08x\n", g_tier, name, digest); }
}  // namespace

int main() {
    const int processorClass = zebTestProcessorClass();
    // A class's waterfall lists every populated tier up to its own number.
    for (int tier : {0, 4, 5}) {
        if (processorClass > 5 || tier > processorClass) continue;
        if (zebTestBindTier(tier) != 1) {
            fprintf(stderr, "tier %d does not bind\n", tier);
            return 1;
        }
        g_tier = tier;
        tier0cases::runAll(print);
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
