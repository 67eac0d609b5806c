/*
 * Prints the text summary of a spectrum to run.report: how the blocks were combined, then for each
 * curve a chart and either its numbered peaks or a line saying that none stood out. plot.curves
 * and peaks are indexed together, so peaks needs an entry for each curve, even if an empty one.
 * Levels are turned into display codes before printTerminalChart gets them.
 */
#include "spectrum_report.h"

#include <math.h>

#include <algorithm>

#include "frequency_scale.h"
#include "spectrum_job.h"
#include "terminal_chart.h"

namespace {

// What the list adds after a peak's level: its harmonics, or that it is a band.
std::string peakNote(const zeb::peaks::Peak& peak) {
    // A band returns here, so harmonic numbers are never listed for it.
    if (peak.kind == zeb::peaks::PeakKind::Band)
        return formatted("  band %.1f\xE2\x80\x93%.1f Hz, wider than one tone (the band's power)", peak.low, peak.high);
    if (!peak.harmonicNumbers.empty()) return "  and harmonics " + zeb::peaks::harmonicRuns(peak.harmonicNumbers);
    return "";
}

}  // namespace

void printSpectrumReport(const Run& run, int64_t blocks, const SpectrumPlot& plot,
                         const std::vector<std::vector<zeb::peaks::Peak>>& peaks, double bottom, double top,
                         double resolutionHz) {
    const Options& options = run.options;
    const int streams = static_cast<int>(plot.curves.size());
    const int shown = run.lastBin - run.firstBin + 1;
    const std::string unit = levelShortUnit(run.density);
    // Any setting other than Mean or Median gets the peak-hold wording, so a new kind of average
    // needs its own case here.
    const char* how = options.average == Average::Mean ? "averaged"
                      : options.average == Average::Median
                          ? "combined by their median, bias-corrected (as scipy.signal.welch's average='median')"
                          : "combined by each bin's largest level (peak hold)";
    fprintf(run.report, "\n%s %s\n", count(blocks, "block", "blocks").c_str(), how);
    // Both buffers are sized for the bins shown and reused by each curve in turn.
    std::vector<float> scratch(static_cast<size_t>(shown));
    std::vector<uint8_t> codes(static_cast<size_t>(shown));
    for (int o = 0; o < streams; ++o) {
        const SpectrumCurve& curve = plot.curves[o];
        // Empty for a single stream, so the headings below name a curve only when there are
        // several.
        const std::string which = streams > 1 ? ", " + curve.name : "";
        // The curve is drawn from the bin at or below fmin; the chart shows
        // the bins from fmin on.
        const size_t skip = static_cast<size_t>(std::max(0L, lround(run.firstBin - curve.firstBinHz / run.binHz)));
        // With bins 10 Hz apart, firstBin 5 and a curve starting at 40 Hz, skip is 5 - 4 = 1. The
        // curve must hold at least skip + shown levels, as that many are read from its start.
        levelsToCodes(curve.levels.data() + skip, shown, static_cast<float>(bottom), static_cast<float>(options.range),
                      scratch.data(), codes.data());
        fprintf(run.report, "\n");
        if (streams > 1) fprintf(run.report, "%s:\n", curve.name.c_str());
        printTerminalChart(run.report, codes, bottom, top, FrequencyScale(options.frequencyScale, run.fmin, run.fmax),
                           run.binHz, run.firstBin, unit);
        if (!peaks[o].empty()) {
            fprintf(run.report, "\nstrongest peaks%s (%.2f Hz per bin; tones closer than %.1f Hz merge into one):\n",
                    which.c_str(), run.binHz, resolutionHz);
            for (size_t i = 0; i < peaks[o].size(); ++i)
                fprintf(run.report, "%4zu %12.1f Hz %9s dBFS%s\n", i + 1, peaks[o][i].frequency,
                        levelText(peaks[o][i].level, 2).c_str(), peakNote(peaks[o][i]).c_str());
        } else {
            fprintf(run.report, "\nno peaks%s standing %g dB out and %.0f dB above the median level\n",
                    which.c_str(), options.prominence, kPeakClearance);
        }
    }
}
