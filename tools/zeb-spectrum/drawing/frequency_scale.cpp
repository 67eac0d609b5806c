/*
 * Maps frequencies to positions along an axis and back, and builds tick marks and per-pixel bin
 * ranges on top of that mapping. Each scale is linear in its own coordinate (Hz, log10 of Hz, or
 * mel), so position and frequency only interpolate between the coordinates of the two ends. The
 * tick code and binsPerPixel work through these conversions, so a new scale kind needs a case in
 * coordinate and its inverse in frequency.
 */
#include "frequency_scale.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "axis_ticks.h"

bool parseFrequencyScale(const std::string& text, FrequencyScaleKind& kind) {
    if (text == "lin") {
        kind = FrequencyScaleKind::Linear;
    } else if (text == "log") {
        kind = FrequencyScaleKind::Log;
    } else if (text == "mel") {
        kind = FrequencyScaleKind::Mel;
    } else {
        return false;
    }
    return true;
}

const char* frequencyScaleName(FrequencyScaleKind kind) {
    switch (kind) {
        case FrequencyScaleKind::Linear: return "lin";
        case FrequencyScaleKind::Log: return "log";
        case FrequencyScaleKind::Mel: return "mel";
    }
    return "?";
}

// O'Shaughnessy's mel scale, as HTK and librosa's htk=True use it.
double hzToMel(double hz) { return 2595.0 * log10(1.0 + hz / 700.0); }
double melToHz(double mel) { return 700.0 * (pow(10.0, mel / 2595.0) - 1.0); }

namespace {

// "20", "500", "1k", "2.5k", "10k": short enough for every tick of a decade.
std::string shortHz(double hz) {
    char text[32];
    if (hz >= 1000.0)
        snprintf(text, sizeof text, "%gk", hz / 1000.0);
    else
        snprintf(text, sizeof text, "%g", hz);
    return text;
}

}  // namespace

FrequencyScale::FrequencyScale(FrequencyScaleKind kind, double fmin, double fmax)
    : kind_(kind), fmin_(fmin), fmax_(fmax) {
    // coordinate reads kind_, so these two are set in the body, after the initialiser list has
    // stored it.
    lo_ = coordinate(fmin);
    hi_ = coordinate(fmax);
}

double FrequencyScale::coordinate(double hz) const {
    switch (kind_) {
        case FrequencyScaleKind::Linear: return hz;
        case FrequencyScaleKind::Log: return log10(hz);
        case FrequencyScaleKind::Mel: return hzToMel(hz);
    }
    return hz;
}

double FrequencyScale::position(double hz) const {
    // The logarithm of a negative number is NaN, which would slip through comparisons; minus
    // infinity sorts below the whole axis instead.
    if (kind_ == FrequencyScaleKind::Log && hz <= 0.0) return -HUGE_VAL;
    return (coordinate(hz) - lo_) / (hi_ - lo_);
}

double FrequencyScale::frequency(double position) const {
    const double c = lo_ + position * (hi_ - lo_);
    switch (kind_) {
        case FrequencyScaleKind::Linear: return c;
        case FrequencyScaleKind::Log: return pow(10.0, c);
        case FrequencyScaleKind::Mel: return melToHz(c);
    }
    return c;
}

std::string FrequencyScale::axisName() const {
    return kind_ == FrequencyScaleKind::Linear && frequencyInKilohertz(fmax_) ? "Frequency (kHz)" : "Frequency (Hz)";
}

std::vector<FrequencyTick> FrequencyScale::ticks(double pixels, double labelPixels) const {
    std::vector<FrequencyTick> ticks;
    const double slack = (fmax_ - fmin_) * 1e-9;
    if (kind_ == FrequencyScaleKind::Linear) {
        double step = 1.0;
        // Allows 1.6 label sizes per tick, at least two ticks; the call below caps the count at
        // 10. With 400 pixels and labels of 18 this gives 13, so 10 are asked for.
        const int wanted = std::max(2, static_cast<int>(pixels / (labelPixels * 1.6)));
        const bool khz = frequencyInKilohertz(fmax_);
        for (double hz : niceTicks(fmin_, fmax_, std::min(wanted, 10), &step))
            ticks.push_back({hz, frequencyLabel(hz, khz, step)});
        return ticks;
    }
    if (kind_ == FrequencyScaleKind::Mel) {
        // Round frequencies, from the bottom up, each at least a label's room
        // (and a twelfth of the axis) above the last.
        const double spacing = std::max(labelPixels * 1.5, pixels / 12.0);
        std::vector<double> candidates;
        // The decades below start at 1 Hz or higher and never yield zero, so an axis from 0 needs
        // it added.
        if (fmin_ <= 0.0) candidates.push_back(0.0);
        for (double decade = pow(10.0, floor(log10(std::max(fmin_, 1.0)))); decade <= fmax_; decade *= 10.0)
            for (double m : {1.0, 1.5, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}) candidates.push_back(m * decade);
        // Minus infinity lets the first candidate in range pass the spacing test.
        double last = -HUGE_VAL;
        for (double hz : candidates) {
            if (hz < fmin_ - slack || hz > fmax_ + slack) continue;
            const double at = position(hz) * pixels;
            // Candidates rise in frequency, so comparing with the last accepted tick is enough to
            // keep all of them apart.
            if (at - last < spacing) continue;
            last = at;
            ticks.push_back({hz, shortHz(hz)});
        }
        return ticks;
    }
    // Log: every whole multiple of each decade, labelled at 1, 2 and 5 where
    // the 1-to-2 gap holds a label, otherwise at 1 only.
    const double decadePixels = pixels / (hi_ - lo_);
    // From 20 to 20000 Hz over 600 pixels a decade takes 200, so 1 to 2 spans 60 and 2 to 5 spans
    // 80. Labels of 44 need 52.8, so both fit; the gap from 5 to 10 equals that from 1 to 2.
    const bool labelTwoFive = decadePixels * log10(2.0) >= labelPixels * 1.2 &&
                              decadePixels * (log10(5.0) - log10(2.0)) >= labelPixels * 1.2;
    // The gap from 9 to 10 is the narrowest in a decade, so 3 pixels there mean room for every
    // minor tick.
    const bool minorTicks = decadePixels * (1.0 - log10(9.0)) >= 3.0;
    // Starts at the decade at or below fmin: for 20 Hz that is 10, and the range test then drops
    // 10 itself.
    for (double decade = pow(10.0, floor(lo_)); decade <= fmax_ * (1.0 + 1e-12); decade *= 10.0) {
        for (int m = 1; m <= 9; ++m) {
            const double hz = m * decade;
            if (hz < fmin_ * (1.0 - 1e-12) || hz > fmax_ * (1.0 + 1e-12)) continue;
            const bool labelled = m == 1 || (labelTwoFive && (m == 2 || m == 5));
            if (!labelled && !minorTicks) continue;
            ticks.push_back({hz, labelled ? shortHz(hz) : std::string()});
        }
    }
    // A log axis that spans less than a decade gets its ends labelled.
    int labels = 0;
    for (const FrequencyTick& t : ticks) labels += !t.label.empty();
    if (labels < 2) {
        // Front and back insertion keeps the ticks in rising order.
        ticks.insert(ticks.begin(), {fmin_, shortHz(fmin_)});
        ticks.push_back({fmax_, shortHz(fmax_)});
    }
    return ticks;
}

std::vector<BinSpan> binsPerPixel(const FrequencyScale& scale, int pixels, double binHz, int firstBin, int lastBin) {
    std::vector<BinSpan> spans(static_cast<size_t>(std::max(pixels, 0)));
    for (int p = 0; p < pixels; ++p) {
        // Slice edges in units of bins. With 10 Hz bins and a linear axis from 0 to 100 Hz over 4
        // pixels, slice 0 runs from 0 to 2.5 and takes bins 0 to 2, slice 1 takes 3 and 4, and the
        // last takes 8 to 10.
        const double lo = scale.frequency(static_cast<double>(p) / pixels) / binHz;
        const double hi = scale.frequency(static_cast<double>(p + 1) / pixels) / binHz;
        int a = static_cast<int>(ceil(lo - 1e-9));
        // Excludes a bin on the upper edge, which the next slice picks up through the same
        // rounding; neighbours thus neither share nor skip a bin there.
        int b = static_cast<int>(ceil(hi - 1e-9)) - 1;
        // The last slice has no successor, so it includes its upper edge.
        if (p == pixels - 1) b = static_cast<int>(floor(hi + 1e-9));
        // No centre falls in the slice: take the bin nearest its middle. A slice from 0.6 to 0.8
        // gives a = 1, b = 0, and its middle 0.7 rounds to bin 1.
        if (b < a) a = b = static_cast<int>(floor(scale.frequency((p + 0.5) / pixels) / binHz + 0.5));
        // std::clamp requires firstBin <= lastBin.
        spans[p] = {std::clamp(a, firstBin, lastBin), std::clamp(b, firstBin, lastBin)};
    }
    return spans;
}
