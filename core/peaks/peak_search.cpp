#include "peak_search.h"

#include <math.h>

#include <algorithm>

namespace zeb::peaks {

namespace {

double decibels(double power) { return 10.0 * log10(std::max(power, 1e-30)); }

// A one-sided scale does not double DC and Nyquist, so a tone on either
// shows its first neighbour about as high as itself: the end bin wins the
// tie.
constexpr double kEndTieDb = 0.05;

constexpr double kOnEnd = 0.1;  // bins

// The rms misfit (relative to the top) below which a maximum may be a tone:
// 2%, which a tone that starts or stops within the file stays under; 1%
// where the main lobe is a bin or so wide (the rectangle), whose three
// fitted bins are all there is to tell two merged tones by.
constexpr double kToneMisfit = 0.02, kNarrowToneMisfit = 0.01;

double square(double x) { return x * x; }

// A tone as the averaged spectrum holds it: power `a` at `at` bins, with its
// mirror images at -at and 2 * last - at. Over many blocks the images add in
// power; a tone on DC or Nyquist is its own image and adds in amplitude,
// which the same sum gives for bins beside it (its level is then a / 2).
struct Tone {
    double at = 0.0;
    double a = 0.0;
};

class Spectrum {
public:
    Spectrum(const std::vector<double>& power, const WindowResponse& window)
        : power_(power), window_(window), last_(static_cast<int>(power.size()) - 1) {}

    int last() const { return last_; }
    double power(int j) const { return power_[j]; }
    const WindowResponse& window() const { return window_; }

    // The shape of a tone at `at` in bin j, for a = 1.
    double shape(double at, int j) const {
        double m = square(window_.magnitude(j - at));
        const double reach = 4.0 * window_.mainLobeBins() + 8.0;
        if (j + at < reach) m += square(window_.magnitude(j + at));
        if (2.0 * last_ - at - j < reach) m += square(window_.magnitude(2.0 * last_ - at - j));
        // The one-sided scale does not double the end bins.
        return j == 0 || j == last_ ? m / 4 : m;
    }
private:
    const std::vector<double>& power_;
    const WindowResponse& window_;
    int last_;
};

struct Fit {
    Tone tone;
    double error = 0.0;  // rms misfit over the fitted bins, relative to the top
};

// The tone (position and power) whose shape best matches `q` over bins
// first..last in the weighted least-squares sense, its position within [lo, hi]:
// for each position the power follows in closed form; the position by a
// scan, then a golden-section search around the best point.
Fit fitTone(const Spectrum& s, const std::vector<double>& q, int first, int last, double lo, double hi,
            bool relative) {
    // Near an end, where the tone's image bends its flanks, each bin weighs
    // by the inverse of its power, so that the flanks place the tone as
    // well as the top does; elsewhere the top decides.
    double top = 0.0;
    for (int j = first; j <= last; ++j) top = std::max(top, q[j - first]);
    const auto misfit = [&](double at, double* a) {
        double pm = 0.0, mm = 0.0, pp = 0.0;
        for (int j = first; j <= last; ++j) {
            const double m = s.shape(at, j), p = q[j - first];
            const double w = !relative ? 1.0 : p > 0.0 ? top / p : 0.0;
            pm += w * p * m;
            mm += w * m * m;
            pp += w * p * p;
        }
        *a = mm > 0.0 ? std::max(pm / mm, 0.0) : 0.0;
        return std::max(pp - *a * pm, 0.0);
    };
    constexpr int kScan = 32;
    double best = lo, bestMisfit = HUGE_VAL, a = 0.0;
    for (int i = 0; i <= kScan; ++i) {
        const double at = lo + (hi - lo) * i / kScan;
        const double e = misfit(at, &a);
        if (e < bestMisfit) {
            bestMisfit = e;
            best = at;
        }
    }
    double left = std::max(lo, best - (hi - lo) / kScan), right = std::min(hi, best + (hi - lo) / kScan);
    const double ratio = (sqrt(5.0) - 1.0) / 2.0;
    double x1 = right - ratio * (right - left), x2 = left + ratio * (right - left);
    double f1 = misfit(x1, &a), f2 = misfit(x2, &a);
    for (int i = 0; i < 40; ++i) {
        if (f1 < f2) {
            right = x2;
            x2 = x1;
            f2 = f1;
            x1 = right - ratio * (right - left);
            f1 = misfit(x1, &a);
        } else {
            left = x1;
            x1 = x2;
            f1 = f2;
            x2 = left + ratio * (right - left);
            f2 = misfit(x2, &a);
        }
    }
    Fit fit;
    fit.tone.at = (left + right) / 2;
    // Within a tenth of a bin of DC or Nyquist the tone is on it, its own
    // image.
    if (fit.tone.at < kOnEnd) fit.tone.at = 0.0;
    if (fit.tone.at > s.last() - kOnEnd) fit.tone.at = s.last();
    misfit(fit.tone.at, &fit.tone.a);
    double e = 0.0;
    for (int j = first; j <= last; ++j) e += square(q[j - first] - fit.tone.a * s.shape(fit.tone.at, j));
    fit.error = top > 0.0 ? sqrt(e / (last - first + 1)) / top : 0.0;
    return fit;
}

// What a search knows of one maximum while it works.
struct Found {
    Peak peak;
    Tone tone;      // tones only
    double error = 0.0;  // the tone fit's
    int lowBin = 0, highBin = 0;  // bands only
};

class Search {
public:
    Search(const std::vector<double>& power, const WindowResponse& window, const SearchSettings& settings)
        : s_(power, window), settings_(settings), lobe_(window.mainLobeBins()) {
        levels_.resize(power.size());
        for (size_t j = 0; j < power.size(); ++j) levels_[j] = decibels(power[j]);
        // Fitted over the lobe's upper part: enough bins to place a wide
        // lobe, few enough that a neighbour's skirt hardly reaches them.
        span_ = std::max(1, static_cast<int>(0.4 * lobe_));
    }

    const std::vector<double>& levels() const { return levels_; }

    // Takes the candidate at bin k as a tone, fitted to what the tones
    // taken so far leave of its bins; false when those tones' lobes show
    // half its power there or more (a sidelobe, a skirt).
    bool take(const Candidate& c) {
        const int k = c.bin;
        double explained = 0.0;
        // (Within a tone's main lobe a maximum of its own is another tone.)
        // A maximum that one tone fits badly (merged tones, a hump) has
        // sidelobes of no one tone's pattern: their bound, in power,
        // stands for them.
        for (const Found& f : found_) {
            if (fabs(k - f.tone.at) <= lobe_) continue;
            explained += f.error <= kToneMisfit ? f.tone.a * s_.shape(f.tone.at, k)
                                                : 2.0 * f.tone.a * square(s_.window().sidelobeBound(k - f.tone.at));
        }
        if (s_.power(k) < 2.0 * explained) return false;
        Found f;
        f.peak.bin = k;
        f.peak.binLevel = levels_[k];
        f.peak.prominence = c.prominence;
        found_.push_back(f);
        fit(found_.back(), false);
        return true;
    }

    // Each tone again, now with every other one taken out of its bins: a
    // neighbour's skirt no longer lifts it.
    void refine() {
        for (Found& f : found_) fit(f, true);
    }

    // Strongest first, each maximum whose shape is not one tone's becomes
    // a band, no longer taken out of its neighbours' bins; the maxima a
    // band covers are part of it.
    void classify() {
        std::vector<Found> kept;
        for (Found& f : found_) {
            bool covered = false;
            for (const Found& b : kept)
                covered |= b.peak.kind == PeakKind::Band && f.peak.bin >= b.lowBin && f.peak.bin <= b.highBin;
            if (covered) {
                f.tone.a = 0.0;
                continue;
            }
            if (isTone(f)) {
                describeTone(f);
            } else {
                describeBand(f);
                f.tone.a = 0.0;
            }
            kept.push_back(f);
        }
        found_ = std::move(kept);
    }

    std::vector<Found>& found() { return found_; }

private:
    // The bins a tone at k is fitted over and where it may lie. Away from
    // the ends a lone tone lies within half a bin of its highest bin for
    // the rounded lobes, a neighbour's skirt may pull the maximum a little
    // further; near the ends the tone's image pulls it up to a bin. At
    // least three bins are fitted. (An end bin holds the tone and its image
    // in amplitude, their sum swinging with the tone's phase from block to
    // block: over many blocks it averages to their powers' sum.)
    void fitRange(int k, int& first, int& last, double& lo, double& hi) const {
        const int top = s_.last();
        first = std::max(0, k - span_);
        last = std::min(top, k + span_);
        while (last - first < 2 && (first > 0 || last < top)) {
            if (first > 0 && (k - first <= last - k || last >= top))
                --first;
            else
                ++last;
        }
        // A flat top (or a window shorter than the FFT) may peak a bin or
        // more from the tone.
        const double reach = std::max(nearEnd(k) ? 1.0 : 0.75, 0.25 * lobe_);
        lo = std::max(0.0, k - reach);
        hi = std::min(static_cast<double>(top), k + reach);
    }

    void fit(Found& f, bool others) {
        int first = 0, last = 0;
        double lo = 0.0, hi = 0.0;
        fitRange(f.peak.bin, first, last, lo, hi);
        const Fit fit = fitTone(s_, residual(first, last, others ? &f : nullptr, !others ? &f : nullptr), first,
                                last, lo, hi, nearEnd(f.peak.bin));
        f.tone = fit.tone;
        f.error = fit.error;
    }

    bool nearEnd(int k) const { return k <= lobe_ + 1.0 || k >= s_.last() - lobe_ - 1.0; }

    // The spectrum over first..last less every tone found but `except`
    // (and, when `upTo` is given, but those from it on).
    std::vector<double> residual(int first, int last, const Found* except, const Found* upTo = nullptr) const {
        std::vector<double> q;
        for (int j = first; j <= last; ++j) {
            double p = s_.power(j);
            for (const Found& f : found_) {
                if (&f == upTo) break;
                if (&f != except) p -= f.tone.a * s_.shape(f.tone.at, j);
            }
            q.push_back(std::max(p, 0.0));
        }
        return q;
    }

    // One tone's shape: the fit matches the top, and the lobe's flanks
    // (inside three quarters of the main lobe, or 1.6 bins where it is
    // narrower) stand no more than 3 dB
    // above it once the local floor (the median around, the lobe left out)
    // is taken off.
    bool isTone(const Found& fit) const {
        const int k = fit.peak.bin;
        if (fit.tone.a <= 0.0 || fit.error > (lobe_ <= 1.5 ? kNarrowToneMisfit : kToneMisfit)) return false;
        const int top = s_.last();
        const int reach = static_cast<int>(ceil(8.0 * lobe_)), own = static_cast<int>(ceil(2.0 * lobe_));
        std::vector<double> around;
        for (int j = std::max(0, k - reach); j <= std::min(top, k + reach); ++j)
            if (abs(j - k) > own) around.push_back(s_.power(j));
        double floor = 0.0;
        if (!around.empty()) {
            std::nth_element(around.begin(), around.begin() + around.size() / 2, around.end());
            floor = around[around.size() / 2];
        }
        const std::vector<double> q = residual(std::max(1, k - own), std::min(top - 1, k + own), &fit);
        for (int j = std::max(1, k - own); j <= std::min(top - 1, k + own); ++j) {
            if (fabs(j - fit.tone.at) > std::max(0.75 * lobe_, 1.6)) continue;
            const double model = fit.tone.a * s_.shape(fit.tone.at, j);
            const double excess = q[j - std::max(1, k - own)] - floor - model;
            if (excess > model && excess > 0.01 * fit.tone.a) return false;
        }
        return true;
    }

    void describeTone(Found& f) const {
        // A tone on DC or Nyquist is its own image: its power is half the sum's.
        const double end = f.tone.at == 0.0 || f.tone.at == s_.last() ? f.tone.at : -1.0;
        f.peak.frequency = f.tone.at * settings_.binHz;
        f.peak.level = decibels(end >= 0.0 ? f.tone.a / 2 : f.tone.a);
        f.peak.low = f.peak.high = f.peak.frequency;
    }

    // A band: the bins about the maximum down to `prominence` below it, its
    // power the sum over them through the noise bandwidth, its frequency
    // their power's centroid.
    void describeBand(Found& f) const {
        const int k = f.peak.bin, top = s_.last();
        const double edge = levels_[k] - settings_.prominenceDb;
        int low = k, high = k;
        while (low > 0 && levels_[low - 1] >= edge) --low;
        while (high < top && levels_[high + 1] >= edge) ++high;
        double sum = 0.0, moment = 0.0;
        for (int j = low; j <= high; ++j) {
            sum += s_.power(j);
            moment += j * s_.power(j);
        }
        f.peak.kind = PeakKind::Band;
        f.lowBin = low;
        f.highBin = high;
        f.peak.level = decibels(sum / s_.window().noiseBandwidthBins());
        f.peak.frequency = (sum > 0.0 ? moment / sum : k) * settings_.binHz;
        f.peak.low = low * settings_.binHz;
        f.peak.high = high * settings_.binHz;
    }

    Spectrum s_;
    const SearchSettings& settings_;
    double lobe_;
    int span_ = 1;
    std::vector<double> levels_;
    std::vector<Found> found_;
};

// Tones at whole multiples of a lower tone, each within three quarters of a
// bin of the multiple of the fundamental as the members found so far place
// it (a least-squares fit through the origin) and no more than 20 dB above
// it, make a series when two or more are found, the second or third among
// them. (A distortion product below a strong tone, or an alias, is no
// fundamental of it.)
constexpr double kHarmonicAbove = 20.0;

void groupHarmonics(std::vector<Found>& found, double binHz, std::vector<bool>& member,
                    std::vector<std::vector<std::pair<int, size_t>>>& series) {
    std::vector<size_t> tones;
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i].peak.kind == PeakKind::Tone && found[i].peak.frequency > 0.0) tones.push_back(i);
    std::sort(tones.begin(), tones.end(),
              [&](size_t a, size_t b) { return found[a].peak.frequency < found[b].peak.frequency; });
    member.assign(found.size(), false);
    series.assign(found.size(), {});
    const double highest = tones.empty() ? 0.0 : found[tones.back()].peak.frequency;
    for (size_t t = 0; t < tones.size(); ++t) {
        const size_t head = tones[t];
        if (member[head]) continue;
        double f0 = found[head].peak.frequency;
        double fn = f0, nn = 1.0;  // sums of n * f_n and n^2
        std::vector<std::pair<int, size_t>> members;
        for (int n = 2; n * f0 <= highest + binHz; ++n) {
            const double want = n * f0;
            size_t best = found.size();
            double distance = 0.75 * binHz;
            for (size_t u = t + 1; u < tones.size(); ++u) {
                const size_t i = tones[u];
                const double d = fabs(found[i].peak.frequency - want);
                if (!member[i] && d <= distance && found[i].peak.level <= found[head].peak.level + kHarmonicAbove) {
                    distance = d;
                    best = i;
                }
            }
            if (best == found.size()) continue;
            members.push_back({n, best});
            fn += n * found[best].peak.frequency;
            nn += static_cast<double>(n) * n;
            f0 = fn / nn;
        }
        if (members.size() < 2 || members.front().first > 3) continue;
        for (const auto& m : members) member[m.second] = true;
        series[head] = members;
    }
}

}  // namespace

SearchResult searchPeaks(const std::vector<double>& power, const WindowResponse& window,
                         const SearchSettings& settings, const PeakMethod& method) {
    SearchResult result;
    result.resolutionHz = window.resolutionBins(settings.prominenceDb) * settings.binHz;
    if (power.size() < 2) return result;
    Search search(power, window, settings);
    std::vector<double> x = search.levels();
    x.front() += kEndTieDb;
    x.back() += kEndTieDb;
    std::vector<Candidate> candidates = method.candidates(x, settings.prominenceDb);

    std::vector<double> sorted = search.levels();
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double floor = sorted[sorted.size() / 2] + settings.clearanceDb;
    const std::vector<double>& levels = search.levels();
    std::erase_if(candidates, [&](const Candidate& c) { return levels[c.bin] < floor; });
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const Candidate& a, const Candidate& b) { return levels[a.bin] > levels[b.bin]; });
    for (const Candidate& c : candidates) search.take(c);
    for (int pass = 0; pass < 4; ++pass) search.refine();
    search.classify();

    std::vector<Found>& found = search.found();
    std::vector<bool> member;
    std::vector<std::vector<std::pair<int, size_t>>> series;
    groupHarmonics(found, settings.binHz, member, series);
    std::vector<size_t> order;
    for (size_t i = 0; i < found.size(); ++i) {
        const double f = found[i].peak.frequency;
        if (!member[i] && f >= settings.fmin - 1e-9 && f <= settings.fmax + 1e-9) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return found[a].peak.level > found[b].peak.level; });
    if (static_cast<int>(order.size()) > settings.count) order.resize(static_cast<size_t>(std::max(0, settings.count)));
    for (size_t i : order) {
        Peak peak = found[i].peak;
        for (const auto& [n, m] : series[i]) {
            peak.harmonicNumbers.push_back(n);
            peak.harmonics.push_back(result.harmonics.size());
            result.harmonics.push_back(found[m].peak);
        }
        result.peaks.push_back(std::move(peak));
    }
    return result;
}

std::string harmonicRuns(const std::vector<int>& numbers) {
    std::string text;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(numbers[i]);
        if (j > i) text += (j == i + 1 ? ", " : "\xE2\x80\x93") + std::to_string(numbers[j]);
        i = j + 1;
    }
    return text;
}

}  // namespace zeb::peaks
