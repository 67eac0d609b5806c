#include "stats.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "tiers.h"

namespace zebfuzz {

namespace {
struct Cell {
    double maxUlps = 0;
    double maxRelative = 0;
    unsigned long long calls = 0;
};
Cell g_cells[kOpCount][6];
}  // namespace

void noteUlps(Op op, int tier, double ulps) {
    Cell& c = g_cells[static_cast<int>(op)][tier];
    if (isfinite(ulps) && ulps > c.maxUlps) c.maxUlps = ulps;
}

void noteRelative(Op op, int tier, double relative) {
    Cell& c = g_cells[static_cast<int>(op)][tier];
    if (isfinite(relative) && relative > c.maxRelative) c.maxRelative = relative;
}

void noteCall(Op op, int tier) { ++g_cells[static_cast<int>(op)][tier].calls; }

// One line per export and tier, which scripts/fuzz sums over the processes
// of a run: "zeb_fuzz-stat <export> <tier> <calls> <max ulps> <max relative>".
// With ZEB_FUZZ_STATS set, the lines (re)write the file "<its value>.<pid>",
// so that a process that ends in a finding still leaves its counts (libFuzzer
// runs jobs as processes of their own); else they go to stderr.
void printStats() {
    const char* base = getenv("ZEB_FUZZ_STATS");
    char path[4096];
    FILE* out = nullptr;
    if (base != nullptr) {
        snprintf(path, sizeof path, "%s.%ld", base, static_cast<long>(getpid()));
        out = fopen(path, "w");
    }
    if (out == nullptr) out = stderr;
    for (int op = 0; op < kOpCount; ++op)
        for (int tier : zeb::kPopulatedTiers) {
            const Cell& c = g_cells[op][tier];
            if (c.calls == 0) continue;
            fprintf(out, "zeb_fuzz-stat %s %d %llu %.3g %.3g\n", opName(static_cast<Op>(op)),
                    tier, c.calls, c.maxUlps, c.maxRelative);
        }
    if (out != stderr) fclose(out);
}

}  // namespace zebfuzz
