#include "peaks.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

namespace {

double decibels(double power) { return 10.0 * log10(std::max(power, 1e-30)); }

// The spectrum of a real signal mirrors at DC and at Nyquist, so the bins
// beyond either end are the ones inside it.
double mirrored(const std::vector<double>& power, int k) {
    const int last = static_cast<int>(power.size()) - 1;
    if (k < 0) k = -k;
    if (k > last) k = 2 * last - k;
    return power[std::clamp(k, 0, last)];
}

// Where the level falls 6 dB below top, walking from bin k by step,
// interpolated between bins; false when the lobe reaches an end first.
bool sixDbPoint(const std::vector<double>& power, int k, int step, double top, double reach, double& at) {
    const int last = static_cast<int>(power.size()) - 1;
    double previous = top;
    for (int j = k + step; std::abs(j - k) <= reach; j += step) {
        if (j < 0 || j > last) return false;
        const double level = decibels(power[j]);
        if (level <= top - 6.0) {
            const double t = (previous - (top - 6.0)) / (previous - level);
            at = (j - step) + step * t;
            return true;
        }
        previous = level;
    }
    return false;
}

// Where a lone tone lies from the peak bin, by the window's response: the
// peak bin's level over its louder neighbour's, b - n dB, falls steadily
// from the tone on the bin (offset 0) to the tone half-way (offset 0.5).
double offsetFromResponse(double b, double n, const std::function<double(double)>& response) {
    const double seen = b - n;
    double lo = 0.0, hi = 0.5;
    for (int i = 0; i < 24; ++i) {
        const double mid = (lo + hi) / 2.0;
        const double model = 20.0 * log10(std::max(response(mid), 1e-12) / std::max(response(1.0 - mid), 1e-12));
        (model > seen ? lo : hi) = mid;
    }
    return (lo + hi) / 2.0;
}

}  // namespace

std::vector<Peak> findPeaks(const std::vector<double>& power, int first, int last, double binHz,
                            const LobeShape& lobe, double minLevel, int count) {
    const int bins = static_cast<int>(power.size());
    // All but 0.0005 dB of a tone's power lies within 1.5 main lobes of it,
    // wherever it falls between bins.
    const int reach = static_cast<int>(ceil(1.5 * lobe.halfWidth - 1e-9));
    // The one-sided scale does not double DC and Nyquist, so a DC offset's
    // first neighbour reads as high as the offset itself: ties at either end
    // go to the end bin.
    constexpr double kTie = 0.99;
    const int top = bins - 1;
    const auto isPeak = [&](int k) {
        if (bins < 3) return k == 0;
        if (k == 0) return power[0] >= kTie * power[1];
        if (k == top) return power[top] >= kTie * power[top - 1];
        const double below = k == 1 ? power[0] / kTie : power[k - 1];
        const double above = k == top - 1 ? power[top] / kTie : power[k + 1];
        return power[k] > below && power[k] >= above;
    };
    std::vector<int> candidates;
    for (int k = std::max(first, 0); k <= std::min(last, top); ++k)
        if (isPeak(k) && power[k] > 0.0) candidates.push_back(k);
    std::sort(candidates.begin(), candidates.end(), [&](int a, int b) {
        return power[a] != power[b] ? power[a] > power[b] : a < b;
    });

    std::vector<Peak> peaks;
    for (int k : candidates) {
        if (static_cast<int>(peaks.size()) >= count) break;
        bool nearStronger = false;
        for (const Peak& p : peaks) nearStronger |= abs(p.bin - k) <= 2 * reach;
        if (nearStronger) continue;
        // The tone's power is the lobe's power over the noise bandwidth, so
        // its level does not depend on where it falls between bins.
        double sum = 0.0;
        for (int j = std::max(0, k - reach); j <= std::min(bins - 1, k + reach); ++j) sum += power[j];
        Peak peak;
        peak.bin = k;
        const double a = decibels(mirrored(power, k - 1)), b = decibels(power[k]), c = decibels(mirrored(power, k + 1));
        const double curvature = a - 2.0 * b + c;
        double offset = curvature < 0.0 ? std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5) : 0.0;
        if (lobe.fromResponse && lobe.response) {
            const double side = offsetFromResponse(b, std::max(a, c), lobe.response);
            offset = a > c ? -side : side;
        }
        const bool nearEnd = k - reach < 1 || k + reach > bins - 2;
        // Near DC and Nyquist the lobe folds onto its mirror image and the
        // end bins are not doubled: the peak bin, corrected for where the
        // tone lies from it, gives the level there (as it does for any
        // window located by its response).
        if ((nearEnd || lobe.fromResponse) && lobe.response) {
            const double gain = std::max(lobe.response(offset), 1e-6);
            peak.level = decibels(power[k] / (gain * gain));
        } else {
            peak.level = decibels(sum / lobe.enbw);
        }
        if (peak.level < minLevel) continue;
        peak.frequency = std::clamp((k + offset) * binHz, 0.0, (bins - 1) * binHz);
        // A lone tone is as wide as the window makes it; two within the main
        // lobe widen it. Near DC and Nyquist its mirror image widens it too,
        // so there it is not judged.
        const double top = lobe.fromResponse && lobe.response
                               ? b - 20.0 * log10(std::max(lobe.response(fabs(offset)), 1e-12))
                               : b - 0.25 * (a - c) * offset;
        double left = 0.0, right = 0.0;
        if (sixDbPoint(power, k, -1, top, 3 * lobe.halfWidth, left) &&
            sixDbPoint(power, k, +1, top, 3 * lobe.halfWidth, right) && !nearEnd)
            peak.merged = right - left > 1.25 * lobe.sixDbWidth;
        peaks.push_back(peak);
    }
    std::stable_sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.level > b.level; });
    return peaks;
}
