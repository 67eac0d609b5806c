#include "spectrum_job.h"

#include <HalvoZEB.h>
#include <math.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "csv_tables.h"
#include "peak_search.h"
#include "progress.h"
#include "spectrum_plot.h"
#include "spectrum_report.h"

namespace {

using zeb::peaks::Peak;
using zeb::peaks::PeakKind;

// "1.00 kHz  -6.0 dBFS" beside a tone's dot, "band 150.4 Hz  -30.1 dBFS"
// beside a band's mark, "+ harmonics 2-12" after a series' fundamental;
// after the stream's name when there are several.
std::string peakLabel(const Peak& peak, const std::string& prefix) {
    char text[200];
    const char* kind = peak.kind == PeakKind::Band ? "band " : "";
    if (peak.frequency < 1000.0)
        snprintf(text, sizeof text, "%s%s%.1f Hz  %.1f dBFS", prefix.c_str(), kind, peak.frequency, peak.level);
    else
        snprintf(text, sizeof text, "%s%s%.2f kHz  %.1f dBFS", prefix.c_str(), kind, peak.frequency / 1000.0,
                 peak.level);
    std::string label = text;
    if (!peak.harmonicNumbers.empty()) label += "  + harmonics " + zeb::peaks::harmonicRuns(peak.harmonicNumbers);
    return label;
}

// The window as the analysis applied it, tabulated once for the peak
// searches of every stream.
zeb::peaks::WindowResponse windowResponse(const Run& run, const RunResult& result) {
    const Window& window = *result.window;
    return zeb::peaks::WindowResponse(std::vector<double>(window.values(), window.values() + window.length()),
                                      run.layout.size);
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
    double loudest = -1e30;
    for (int o = 0; o < streams; ++o) {
        float* level = levels.get() + static_cast<size_t>(o) * bins;
        powersToDecibels(spectrum.power[o].data(), level, bins);
        toScale(run, offset, level, 0, bins);
        loudest = std::max<double>(loudest, zebsMax(level + run.firstBin, shown));
    }
    // Headroom above the loudest bin for the peak labels.
    const double top = isfinite(options.top) ? options.top : ceil((loudest + 6.0) / 10.0) * 10.0;
    const double bottom = top - options.range;
    // The peaks of the whole spectrum, those in the band shown listed.
    const zeb::peaks::WindowResponse response = windowResponse(run, result);
    zeb::peaks::SearchSettings settings;
    settings.binHz = run.binHz;
    settings.prominenceDb = options.prominence;
    settings.clearanceDb = kPeakClearance;
    settings.count = options.peaks;
    settings.fmin = run.fmin;
    settings.fmax = run.fmax;
    const double resolutionHz = response.resolutionBins(options.prominence) * run.binHz;

    SpectrumPlot plot;
    std::vector<std::vector<Peak>> peaks(static_cast<size_t>(streams));
    for (int o = 0; o < streams; ++o) {
        const float* level = levels.get() + static_cast<size_t>(o) * bins;
        SpectrumCurve curve;
        curve.name = run.streams[o];
        curve.levels.assign(level + run.firstBin, level + run.firstBin + shown);
        const zeb::peaks::SearchResult found =
            options.peaks > 0 ? zeb::peaks::searchPeaks(spectrum.power[o], response, settings)
                              : zeb::peaks::SearchResult{};
        peaks[o] = found.peaks;
        for (const Peak& peak : peaks[o]) {
            // A tone's dot at its level (on a density plot on the curve, the
            // label giving the tone); a band's mark on the curve.
            PlotPeak mark;
            mark.band = peak.kind == PeakKind::Band;
            mark.frequency = mark.band ? peak.bin * run.binHz : peak.frequency;
            mark.level = run.density || mark.band ? level[peak.bin] : peak.level;
            mark.low = peak.low;
            mark.high = peak.high;
            mark.label = peakLabel(peak, streams > 1 ? curve.name + ": " : "");
            curve.peaks.push_back(mark);
            for (size_t h : peak.harmonics) {
                const Peak& harmonic = found.harmonics[h];
                if (harmonic.frequency < run.fmin || harmonic.frequency > run.fmax) continue;
                PlotPeak dot;
                dot.harmonic = true;
                dot.frequency = harmonic.frequency;
                dot.level = run.density ? level[harmonic.bin] : harmonic.level;
                curve.peaks.push_back(dot);
            }
        }
        plot.curves.push_back(std::move(curve));
    }

    if (!options.quiet) printSpectrumReport(run, result.blocks, plot, peaks, bottom, top, resolutionHz);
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
    if (!drawSpectrum(plot, run.outputs.format, plotFile.file())) return fail(plotFile.path(), plotFile.failure());
    return 0;
}
