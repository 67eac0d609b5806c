#include <math.h>

#include <algorithm>

#include "peak_search.h"

namespace zeb::peaks {

namespace {

// The lowest level between each bin and the nearest strictly higher bin on
// one side (walking by `step`), that bin's own level included, and whether
// the walk ran off the end instead. One pass with a stack of the bins still
// waiting for a higher one, each holding the lowest level since the bin
// below it on the stack.
struct Valleys {
    std::vector<double> level;
    std::vector<bool> open;
};

Valleys valleys(const std::vector<double>& x, int step) {
    const int n = static_cast<int>(x.size());
    Valleys v{std::vector<double>(x.size()), std::vector<bool>(x.size())};
    std::vector<std::pair<int, double>> stack;  // bin, lowest level since the one below
    for (int i = 0; i < n; ++i) {
        const int j = step > 0 ? i : n - 1 - i;
        double lowest = x[j];
        while (!stack.empty() && x[stack.back().first] <= x[j]) {
            lowest = std::min(lowest, stack.back().second);
            stack.pop_back();
        }
        v.level[j] = lowest;
        v.open[j] = stack.empty();
        stack.push_back({j, lowest});
    }
    return v;
}

}  // namespace

std::vector<Candidate> ProminenceMethod::candidates(const std::vector<double>& x, double prominenceDb) const {
    const int n = static_cast<int>(x.size());
    std::vector<Candidate> found;
    if (n == 0) return found;
    const Valleys left = valleys(x, +1), right = valleys(x, -1);
    // A maximum is higher than the bin before it and at least as high as
    // the ones after it up to the first lower one; a flat top counts once,
    // at its middle. An end bin may be one (DC, Nyquist).
    for (int i = 0; i < n;) {
        if (i > 0 && x[i - 1] >= x[i]) {
            ++i;
            continue;
        }
        int last = i;
        while (last + 1 < n && x[last + 1] == x[i]) ++last;
        if (last + 1 < n && x[last + 1] > x[i]) {
            i = last + 1;
            continue;
        }
        const int peak = (i + last) / 2;
        // The spectrum of a real signal mirrors at DC and Nyquist: a walk
        // that runs off an end comes back along the other side, so the
        // other side's valley decides (both open: the lowest bin of all).
        const double l = left.level[peak], r = right.level[peak];
        const bool lo = left.open[peak], ro = right.open[peak];
        const double base = lo && ro ? std::min(l, r) : lo ? r : ro ? l : std::max(l, r);
        const double prominence = x[peak] - base;
        if (prominence >= prominenceDb) found.push_back({peak, prominence});
        i = last + 1;
    }
    return found;
}

}  // namespace zeb::peaks
