#include "peaks.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

namespace {

// A window spreads a tone over its main lobe (+-2 bins for Hann); one bin
// more on each side holds all but 0.0005 dB of its power wherever it falls
// between bins.
int lobeReach(double lobeBins) { return static_cast<int>(ceil(lobeBins - 1e-9)) + 1; }

double decibels(double power) { return 10.0 * log10(std::max(power, 1e-30)); }

}  // namespace

std::vector<Peak> findPeaks(const std::vector<double>& power, int first, int last, double binHz, double enbw,
                            double minLevel, int count, double lobeBins) {
    const int kLobe = lobeReach(lobeBins);
    const int bins = static_cast<int>(power.size());
    std::vector<int> candidates;
    for (int k = std::max(first, 1); k <= std::min(last, bins - 2); ++k)
        if (power[k] > power[k - 1] && power[k] >= power[k + 1]) candidates.push_back(k);
    std::sort(candidates.begin(), candidates.end(), [&](int a, int b) {
        return power[a] != power[b] ? power[a] > power[b] : a < b;
    });

    std::vector<Peak> peaks;
    for (int k : candidates) {
        if (static_cast<int>(peaks.size()) >= count) break;
        bool nearStronger = false;
        for (const Peak& p : peaks) nearStronger |= abs(p.bin - k) <= 2 * kLobe;
        if (nearStronger) continue;
        // The tone's power is the lobe's power over the noise bandwidth, so
        // its level does not depend on where it falls between bins.
        double lobe = 0.0;
        for (int j = std::max(0, k - kLobe); j <= std::min(bins - 1, k + kLobe); ++j) lobe += power[j];
        Peak peak;
        peak.bin = k;
        peak.level = decibels(lobe / enbw);
        if (peak.level < minLevel) continue;
        const double a = decibels(power[k - 1]), b = decibels(power[k]), c = decibels(power[k + 1]);
        const double curvature = a - 2.0 * b + c;
        const double offset = curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0;
        peak.frequency = (k + std::clamp(offset, -0.5, 0.5)) * binHz;
        peaks.push_back(peak);
    }
    std::stable_sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.level > b.level; });
    return peaks;
}
