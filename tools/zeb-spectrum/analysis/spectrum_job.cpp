/*
 * Averages a source's spectrum, finds its tones and bands, and writes the report, the CSV, the
 * .npy and the plot. Averaged power is the common start: one path turns it into levels in the
 * scale shown, for the curves and tables, while the peak search works on the power itself. With an
 * overlay, the curves are added to that shared plot instead of being drawn, so one overlay can
 * pass through runs over several inputs before drawOverlay sets its final scale and writes it
 * once.
 */
#include "spectrum_job.h"

#include <HalvoZEB.h>
#include <math.h>
#include <unistd.h>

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
    // The buffer bounds the name, frequency and level to 199 characters. The harmonics are added
    // to the string afterwards, so a long series is not cut.
    char text[200];
    const char* kind = peak.kind == PeakKind::Band ? "band " : "";
    if (peak.frequency < 1000.0)
        snprintf(text, sizeof text, "%s%s%.1f Hz  %s dBFS", prefix.c_str(), kind, peak.frequency,
                 levelText(peak.level, 1).c_str());
    else
        snprintf(text, sizeof text, "%s%s%.2f kHz  %s dBFS", prefix.c_str(), kind, peak.frequency / 1000.0,
                 levelText(peak.level, 1).c_str());
    std::string label = text;
    if (!peak.harmonicNumbers.empty()) label += "  + harmonics " + zeb::peaks::harmonicRuns(peak.harmonicNumbers);
    return label;
}

// The window as the analysis applied it, tabulated once for the peak
// searches of every stream.
zeb::peaks::WindowResponse windowResponse(const Run& run, const RunResult& result) {
    // Needs the result of a successful run, since the window is dereferenced. The FFT size is
    // passed beside the coefficients because the window's own length is a separate figure.
    const Window& window = *result.window;
    return zeb::peaks::WindowResponse(std::vector<double>(window.values(), window.values() + window.length()),
                                      run.layout.size);
}

// "Welch, 12 blocks", "median of 12 blocks", "peak hold of 12 blocks".
std::string averageText(Average average, int64_t blocks) {
    switch (average) {
        case Average::Mean: return "Welch, " + count(blocks, "block", "blocks");
        case Average::Median: return "median of " + count(blocks, "block", "blocks");
        case Average::Max: return "peak hold of " + count(blocks, "block", "blocks");
    }
    return {};
}

// The scale's top: as asked, or above the loudest level, with room for the
// peak labels; digital silence gets the spectrogram's scale, from a
// full-scale sine's level (0 dBFS, or its density rounded up to 10 dB).
double scaleTop(const Options& options, double loudest, bool silent, const Run& run, const DensityOffset& offset) {
    // A top that is not finite means that none was asked for.
    if (isfinite(options.top)) return options.top;
    if (silent) return run.density ? ceil(offset.interior / 10.0) * 10.0 + 0.0 : 0.0;
    // Leaves at least 6 dB above the loudest level: -20.5 gives ceil(-1.45) * 10 = -10. At -13 the
    // ceil of -0.7 is -0, which the added 0.0 turns into 0.
    return ceil((loudest + 6.0) / 10.0) * 10.0 + 0.0;  // + 0.0: never -0
}

}  // namespace

// With an overlay the plot file is left alone, but the report, the CSV and the .npy are still
// written for this input.
int runSpectrum(Run& run, SampleSource& source, OutputFiles& files, RunNotes& notes, SpectrumPlot* overlay) {
    SafeOutput& plotFile = files.plot;
    FILE* csv = files.csv;
    NpyWriter* npy = run.outputs.npy.empty() ? nullptr : &files.npy;
    const Options& options = run.options;
    const BlockLayout& layout = run.layout;
    AveragedSpectrum spectrum;
    ProgressBar progress(run.info.lengthKnown ? run.info.frames : 0, 1.0 / run.info.rate, !options.quiet);
    // The median keeps every block's powers until the end.
    if (options.average == Average::Median && run.info.lengthKnown) {
        // Four bytes a value: 32769 bins, 2 streams and 10000 blocks come to 2.6 GB. Starting from
        // 4.0 keeps the product in floating point, where it cannot overflow an int. Checked before
        // any reading, so a run too large fails at once.
        const double bytes = 4.0 * layout.bins * source.outputs() * std::max<int64_t>(1, expectedBlocks(run));
        if (bytes > kMostMedianBytes)
            return fail(run.subject, formatted("--average median keeps every block's spectrum, %.1f GB here (at most "
                                               "%.0f GB); a larger --hop or a part of it (--start, --duration) "
                                               "needs less",
                                               bytes / 1e9, kMostMedianBytes / 1e9));
    }
    const RunResult result = averageSpectrum(
        source, layout, run.threads, [&](int64_t, int64_t frames) { progress.update(frames); }, spectrum,
        options.average);
    progress.finish();
    if (!result.ok) return fail(run.subject, result.error);
    run.frames = result.frames;
    run.blocks = result.blocks;
    noteReading(run, result, notes);
    // Taken from the window the run really used, so it must wait for the result.
    const DensityOffset offset = densityOf(run, result);

    // Averaged power to dBFS through the library, stream by stream, then to
    // the scale shown.
    const int bins = layout.bins;
    const int streams = static_cast<int>(spectrum.power.size());
    const int shown = run.lastBin - run.firstBin + 1;
    // One allocation for all the streams, stream o starting at o * bins; the deleter hands it back
    // to the library that made it.
    std::unique_ptr<float, decltype(&zebFree)> levels(zebsMalloc(bins * streams), zebFree);
    if (!levels) return fail("zeb-spectrum", "out of memory");
    double loudest = -1e30;
    for (int o = 0; o < streams; ++o) {
        float* level = levels.get() + static_cast<size_t>(o) * bins;
        powersToDecibels(spectrum.power[o].data(), level, bins);
        // The whole spectrum is scaled, not just the band shown, because the curves and marks
        // below index it by absolute bin.
        toScale(run, offset, level, 0, bins);
        // Only the band shown counts, so a loud bin outside it does not push the scale up.
        loudest = std::max<double>(loudest, zebsMax(level + run.firstBin, shown));
    }
    // Headroom above the loudest bin for the peak labels.
    const bool silent = run.silence != nullptr && run.silence->allZero();
    const double top = scaleTop(options, loudest, silent, run, offset);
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
        // Curves from several inputs meet in an overlay, so there the input's name is needed to
        // tell them apart.
        curve.name = overlay == nullptr ? run.streams[o]
                     : streams > 1      ? run.name + ": " + run.streams[o]
                                        : run.name;
        // The curve runs to the plot's edges: from the bin at or below
        // fmin to the one at or above fmax, which the plot clips.
        const int drawFirst = std::max(0, static_cast<int>(floor(run.fmin / run.binHz + 1e-9)));
        // With bins 46.875 Hz apart, a band of 100 to 1000 Hz draws bins 2 to 22. The 1e-9 absorbs
        // rounding in the division, so a limit that lies on a bin does not take in one more.
        const int drawLast = std::min(bins - 1, static_cast<int>(ceil(run.fmax / run.binHz - 1e-9)));
        curve.levels.assign(level + drawFirst, level + drawLast + 1);
        curve.firstBinHz = drawFirst * run.binHz;
        curve.binHz = run.binHz;
        // Works on the power from before the conversion, so neither the density scale nor the band
        // drawn changes what the search is given. A count of 0 skips the search.
        const zeb::peaks::SearchResult found =
            options.peaks > 0 ? zeb::peaks::searchPeaks(spectrum.power[o], response, settings)
                              : zeb::peaks::SearchResult{};
        peaks[o] = found.peaks;
        for (const Peak& peak : peaks[o]) {
            // A tone's dot at its level (on a density plot on the curve, the
            // label giving the tone); a band's mark on the curve.
            PlotPeak mark;
            mark.band = peak.kind == PeakKind::Band;
            // A band's mark sits on the curve at its bin, while a tone keeps its frequency
            // interpolated between bins.
            mark.frequency = mark.band ? peak.bin * run.binHz : peak.frequency;
            // A tone's level is in dBFS, which has no place on a density axis, so the curve's
            // value stands in there. level starts at bin 0, unlike curve.levels, which starts at
            // drawFirst.
            mark.level = run.density || mark.band ? level[peak.bin] : peak.level;
            mark.low = peak.low;
            mark.high = peak.high;
            mark.label = peakLabel(peak, streams > 1 ? curve.name + ": " : "");
            curve.peaks.push_back(mark);
            // The peak holds indices into found.harmonics, so found must outlive this loop.
            for (size_t h : peak.harmonics) {
                const Peak& harmonic = found.harmonics[h];
                // Harmonics outside the band get no dot, though the label of their fundamental
                // still lists them.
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
    if (npy != nullptr) {
        // One row per stream, holding only the bins from firstBin to lastBin.
        std::vector<float> row(static_cast<size_t>(shown));
        for (int o = 0; o < streams; ++o) {
            std::copy(levels.get() + static_cast<size_t>(o) * bins + run.firstBin,
                      levels.get() + static_cast<size_t>(o) * bins + run.lastBin + 1, row.begin());
            if (!npy->addRow(row.data())) return fail(run.outputs.npy, files.npyFile.failure());
        }
    }

    // At this point plot holds only its curves; the title, the scale and the axis limits are set
    // further down, so the report gets bottom and top as arguments.
    if (!options.quiet) printSpectrumReport(run, result.blocks, plot, peaks, bottom, top, resolutionHz);
    if (csv != nullptr) writeSpectrumCsv(csv, run, levels.get(), streams);
    plot.title = !options.title.empty() ? options.title : run.name + " \xE2\x80\x94 averaged spectrum";
    plot.subtitle = run.subtitle(averageText(options.average, result.blocks));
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
    if (overlay != nullptr) {
        // The first input gives the overlay its size, scale and axis settings. Its curves are
        // cleared from the copy because the loop below adds them, as it does for later inputs;
        // otherwise they would appear twice.
        if (overlay->curves.empty()) {
            *overlay = plot;
            overlay->curves.clear();
            overlay->subtitle = formatted("%g Hz", run.info.rate) + " \xC2\xB7 FFT " + std::to_string(layout.size) + " \xC2\xB7 hop " + std::to_string(layout.hop) +
                                " \xC2\xB7 " + options.window.displayName() + " \xC2\xB7 " +
                                (options.average == Average::Mean     ? "Welch mean"
                                 : options.average == Average::Median ? "Welch median"
                                                                      : "peak hold");
        }
        // The rates before " · FFT": each input's, once.
        const std::string rate = formatted("%g Hz", run.info.rate);
        const size_t rates = overlay->subtitle.find(" \xC2\xB7 FFT");
        // The space before and the comma after make whole entries match, so 8000 Hz is not found
        // inside 48000 Hz. A subtitle starting "44100 Hz" becomes "44100 Hz, 48000 Hz" when an
        // input at 48000 Hz follows.
        const std::string listed = " " + overlay->subtitle.substr(0, rates) + ",";
        if (listed.find(" " + rate + ",") == std::string::npos) overlay->subtitle.insert(rates, ", " + rate);
        // The axes grow to hold every input; the bottom is left to drawOverlay, which derives it
        // from the final top.
        overlay->fmax = std::max(overlay->fmax, plot.fmax);
        overlay->top = std::max(overlay->top, plot.top);
        // The curves are moved out, so plot must not be drawn after this.
        for (SpectrumCurve& curve : plot.curves) overlay->curves.push_back(std::move(curve));
        return 0;
    }
    if (!drawSpectrum(plot, run.outputs.format, plotFile.file())) return fail(plotFile.path(), plotFile.failure());
    return 0;
}

// Call it once, after the last input has been added. An overlay without curves succeeds without
// opening an output.
int drawOverlay(const Options& options, SpectrumPlot& overlay, const std::string& path) {
    if (overlay.curves.empty()) return 0;
    overlay.bottom = overlay.top - options.range;
    overlay.title = !options.title.empty() ? options.title
                                           : count(static_cast<int64_t>(overlay.curves.size()), "spectrum", "spectra") +
                                                 " \xE2\x80\x94 averaged";
    SafeOutput file;
    std::string reason;
    ImageFormat format = ImageFormat::Png;
    if (path == "-") {
        // Image data would only garble a terminal. Standard output has no extension to choose by,
        // so it gets the PNG set above.
        if (isatty(STDOUT_FILENO)) return fail("-o -", "standard output is a terminal; send it to a file or a pipe");
        file.openStandardOutput();
    } else {
        if (!imageFormatOf(path, format))
            return fail(path, "the plot is written as PNG, SVG or PDF by its extension: .png, .svg or .pdf");
        const OutputKind kind = format == ImageFormat::Png   ? OutputKind::Png
                                : format == ImageFormat::Svg ? OutputKind::Svg
                                                             : OutputKind::Pdf;
        // Asked before the file is opened, so a refused path is left untouched.
        const std::string refusal = outputRefusal(path, "", kind);
        if (!refusal.empty()) return fail(path, refusal);
        if (!file.open(path, reason)) return fail(path, reason);
    }
    if (!drawSpectrum(overlay, format, file.file())) return fail(file.path(), file.failure());
    // Comes last, so that an image that failed to draw is never committed.
    if (!file.commit(reason)) return fail(file.path(), reason);
    return 0;
}
