// Prints one line per fixed case of tier0_cases.h (every export over
// wide-range and special values), for each tier this processor runs:
// "tier <t> <case> <digest>". Two builds of one width print the same lines
// when their tiers compute the same bits, whatever the system around them:
// scripts/test-all compares the Windows DLLs with the Linux libraries.
// Tier 5 runs with its SSE2 kernels and, where the processor and the system
// allow them, again with its wide ones: every digest must be the same, or
// the program fails naming the case.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "testing_hooks.h"
#include "tier0_cases.h"

namespace {
int g_tier = -1;
void print(const char* name, uint32_t digest) { printf("tier %d %s 0x%08x\n", g_tier, name, digest); }

struct Digest {
    std::string name;
    uint32_t value;
};
std::vector<Digest> g_digests;
void record(const char* name, uint32_t digest) { g_digests.push_back({name, digest}); }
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
        if (tier != 5) {
            tier0cases::runAll(print);
            continue;
        }
        zebTestSetWidePath(0);
        zebTestBindTier(5);
        tier0cases::runAll(print);
        if (zebTestSetWidePath(1) != 1) continue;  // no AVX state here
        zebTestBindTier(5);
        g_digests.clear();
        tier0cases::runAll(record);
        std::vector<Digest> wide = g_digests;
        zebTestSetWidePath(0);
        zebTestBindTier(5);
        g_digests.clear();
        tier0cases::runAll(record);
        int differing = 0;
        for (size_t i = 0; i < wide.size() && i < g_digests.size(); ++i)
            if (wide[i].value != g_digests[i].value) {
                fprintf(stderr, "tier 5 %s: SSE2 kernels 0x%08x, wide kernels 0x%08x\n", g_digests[i].name.c_str(),
                        g_digests[i].value, wide[i].value);
                ++differing;
            }
        if (differing != 0 || wide.size() != g_digests.size()) return 1;
        zebTestSetWidePath(1);
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
