#include "spectrum_job.h"

#include <HalvoZEB.h>
#include <math.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "csv_tables.h"
#include "peaks.h"
#include "progress.h"
#include "spectrum_plot.h"
#include "spectrum_report.h"

namespace {

// "1.00 kHz  -6.0 dBFS" beside a peak's dot, after the stream's name when
// there are several.
std::string peakLabel(const Peak& peak, const std::string& prefix) {
    char text[160];
    if (peak.frequency < 1000.0)
        snprintf(text, sizeof text, "%s%.1f Hz  %.1f dBFS", prefix.c_str(), peak.frequency, peak.level);
    else
        snprintf(text, sizeof text, "%s%.2f kHz  %.1f dBFS", prefix.c_str(), peak.frequency / 1000.0, peak.level);
    return text;
}

LobeShape lobeShape(const Run& run, const RunResult& result) {
    // A window shorter than the FFT spreads a tone over more of its bins.
    const std::shared_ptr<const Window> window = result.window;
    const double stretch = static_cast<double>(run.layout.size) / window->length();
    LobeShape shape;
    shape.enbw = run.layout.size * window->squareSum() / (window->sum() * window->sum());
    shape.halfWidth = window->mainLobeBins() * stretch;
    shape.sixDbWidth = window->sixDbBins() * stretch;
    shape.response = [window, stretch](double bins) { return window->response(bins / stretch); };
    shape.fromResponse = run.options.window.row->sixDbBins <= 0.0;
    return shape;
}

}  // namespace

int runSpectrum(Run& run, SampleSource& source, OutputFiles& files, RunNotes& notes) {
    SafeOutput& plotFile = files.plot;
    FILE* csv = files.csv;
    const Options& options = run.options;
    const BlockLayout& layout = run.layout;
    AveragedSpectrum spectrum;
    ProgressBar progress(expectedBlocks(run), layout.hop / run.info.rate, !options.quiet);
    const RunResult result = averageSpectrum(source, layout, run.threads,
                                             [&](int64_t done, int64_t) { progress.update(done); }, spectrum);
    progress.finish();
    if (!result.ok) return fail(run.subject, result.error);
    run.frames = result.frames;
    noteReading(run, result, notes);
    const DensityOffset offset = densityOf(run, result);

    // Averaged power to dBFS through the library, stream by stream, then to
    // the scale shown.
    const int bins = layout.bins;
    const int streams = static_cast<int>(spectrum.power.size());
    const int shown = run.lastBin - run.firstBin + 1;
    std::unique_ptr<float, decltype(&zebFree)> levels(zebsMalloc(bins * streams), zebFree);
    if (!levels) return fail("zeb-spectrum", "out of memory");
    std::vector<double> medians(static_cast<size_t>(streams));
    double loudest = -1e30;
    for (int o = 0; o < streams; ++o) {
        float* level = levels.get() + static_cast<size_t>(o) * bins;
        powersToDecibels(spectrum.power[o].data(), level, bins);
        // Peaks count when they stand well clear of the typical level, so
        // that the ripple of noise is not listed.
        std::vector<float> sorted(level + run.firstBin, level + run.firstBin + shown);
        std::nth_element(sorted.begin(), sorted.begin() + shown / 2, sorted.end());
        medians[o] = sorted[shown / 2];
        toScale(run, offset, level, 0, bins);
        loudest = std::max<double>(loudest, zebsMax(level + run.firstBin, shown));
    }
    // Headroom above the loudest bin for the peak labels.
    const double top = isfinite(options.top) ? options.top : ceil((loudest + 6.0) / 10.0) * 10.0;
    const double bottom = top - options.range;
    const LobeShape shape = lobeShape(run, result);
    const double lobeHz = shape.halfWidth * run.binHz;
    const std::string unit = levelShortUnit(run.density);

    SpectrumPlot plot;
    std::vector<std::vector<Peak>> peaks(static_cast<size_t>(streams));
    for (int o = 0; o < streams; ++o) {
        const float* level = levels.get() + static_cast<size_t>(o) * bins;
        // The tones' levels are dBFS whatever the scale shown.
        const double minLevel = std::max(bottom - offset.interior, medians[o] + kPeakClearance);
        SpectrumCurve curve;
        curve.name = run.streams[o];
        curve.levels.assign(level + run.firstBin, level + run.firstBin + shown);
        peaks[o] = findPeaks(spectrum.power[o], run.firstBin, run.lastBin, run.binHz, shape, minLevel, options.peaks);
        for (size_t i = 0; i < peaks[o].size(); ++i) {
            const Peak& peak = peaks[o][i];
            if (peak.merged)
                notes.warn("peak " + std::to_string(i + 1) + (streams > 1 ? " of " + run.streams[o] : "") +
                           formatted(" (%.1f Hz) is wider than one tone: tones closer than the main lobe "
                                     "(%.1f Hz) may be merged into it, at a wrong level; a higher --order "
                                     "separates them",
                                     peak.frequency, lobeHz));
            // On a density plot the dot sits on the curve; the label gives the tone.
            curve.peaks.push_back({peak.frequency, run.density ? level[peak.bin] : peak.level,
                                   peakLabel(peak, streams > 1 ? curve.name + ": " : "")});
        }
        plot.curves.push_back(std::move(curve));
    }

    if (!options.quiet) printSpectrumReport(run, result.blocks, plot, peaks, bottom, top, lobeHz);
    if (csv != nullptr) writeSpectrumCsv(csv, run, levels.get(), streams);
    plot.title = !options.title.empty() ? options.title : run.name + " \xE2\x80\x94 averaged spectrum";
    plot.subtitle = run.subtitle("Welch, " + count(result.blocks, "block", "blocks"));
    plot.frequencyScale = options.frequencyScale;
    plot.fmin = run.fmin;
    plot.fmax = run.fmax;
    plot.firstBinHz = run.firstBin * run.binHz;
    plot.binHz = run.binHz;
    plot.bottom = bottom;
    plot.top = top;
    plot.levelName = run.density ? "Density (" + levelUnit(true) + ")" : "Level (dBFS)";
    plot.width = options.width;
    plot.height = options.height > 0 ? options.height : 620;
    if (!drawSpectrum(plot, run.outputs.format, plotFile.file())) return fail(plotFile.path(), "cannot be written");
    return 0;
}
