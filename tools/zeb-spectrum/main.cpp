// zeb-spectrum: the averaged spectrum or the spectrogram of audio files,
// computed through HalvoZEB block by block (window, FFT, magnitude, floor,
// log10, scaling, conversion to display values), printed, drawn as PNG, SVG
// or PDF and optionally written as CSV or NumPy .npy. Without an input it
// shows a built-in two-tone signal.
//
// Exit status: 0 done, 2 bad input or options (one line on stderr), 1 an
// internal failure; with several inputs the highest of theirs.
#include <HalvoZEB.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis.h"
#include "audio_source.h"
#include "block_analyzer.h"
#include "demo_signal.h"
#include "level_scale.h"
#include "npy_writer.h"
#include "options.h"
#include "peaks.h"
#include "plot_canvas.h"
#include "progress.h"
#include "safe_output.h"
#include "spectrogram_axes.h"
#include "spectrogram_plot.h"
#include "spectrum_plot.h"
#include "terminal_chart.h"
#include "window_function.h"

namespace {

constexpr double kPeakClearance = 20.0;  // dB above the median level

int fail(const std::string& subject, const std::string& reason) {
    fprintf(stderr, "zeb-spectrum: %s: %s\n", subject.c_str(), reason.c_str());
    return 2;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string channelText(const AudioInfo& info, int channel) {
    std::string text = std::to_string(info.channels) + (info.channels == 1 ? " channel" : " channels");
    if (info.channels > 1) text += channel == 0 ? " (mix)" : " (channel " + std::to_string(channel) + ")";
    return text;
}

std::string formatted(const char* format, double a, double b = 0.0) {
    char text[128];
    snprintf(text, sizeof text, format, a, b);
    return text;
}

// 2.50 s, 4:05, 1:00:00.
std::string durationText(double seconds) {
    if (seconds < 60.0) return formatted("%.2f s", seconds);
    const long whole = lround(seconds);
    char text[64];
    if (whole < 3600)
        snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    else
        snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

// "1.00 kHz  -6.0 dBFS" beside a peak's dot.
std::string peakLabel(const Peak& peak) {
    char text[96];
    if (peak.frequency < 1000.0)
        snprintf(text, sizeof text, "%.1f Hz  %.1f dBFS", peak.frequency, peak.level);
    else
        snprintf(text, sizeof text, "%.2f kHz  %.1f dBFS", peak.frequency / 1000.0, peak.level);
    return text;
}

// The files one input writes.
struct Outputs {
    std::string plot;
    ImageFormat format = ImageFormat::Png;
    std::string csv;  // empty: none; "-": standard output
    std::string npy, axes;
};

// What the user sees of one input's run: the file, then what was computed.
struct Run {
    Options options;
    std::string input;    // empty: the demo; "-": standard input
    std::string name;     // shown in titles
    std::string subject;  // named in error messages
    FILE* report = stdout;
    AudioInfo info;
    double start = 0.0;  // s into the file of the first frame analysed
    BlockLayout layout;
    std::vector<float> window;  // empty: the library's Hann, applied by the library
    WindowSums sums;
    double lobeBins = 2.0;
    bool density = false;
    DensityOffset offset;  // dBFS to density; zero for amplitude
    double binHz = 0.0;
    int firstBin = 0, lastBin = 0;
    double fmin = 0.0, fmax = 0.0;
    int threads = 1;
    Outputs outputs;

    std::string subtitle(const std::string& what) const {
        std::string text = formatted("%g Hz", info.rate) + " \xC2\xB7 " + channelText(info, options.channel) + " \xC2\xB7 ";
        if (start > 0.0 || options.duration > 0.0)
            text += formatted("%.2f", start) + formatted("\xE2\x80\x93%.2f s", start + info.frames / info.rate);
        else
            text += durationText(static_cast<double>(info.frames) / info.rate);
        text += " \xC2\xB7 FFT " + std::to_string(layout.size) + " \xC2\xB7 hop " + std::to_string(layout.hop) +
                " \xC2\xB7 " + options.window.name() + " \xC2\xB7 " + what;
        return text;
    }
    // The levels in the chosen scale, from dBFS, in place: bins first.. of count.
    void toScale(float* levels, int first, int count) const {
        if (!density) return;
        zebsbAdd1(static_cast<float>(offset.interior), levels, count);
        for (int k : {0, layout.bins - 1})
            if (k >= first && k < first + count) levels[k - first] += static_cast<float>(offset.edge - offset.interior);
    }
};

void printLibrary(FILE* out) {
    const LibVersion* version = zebGetLibVersion();
    fprintf(out, "HalvoZEB %d.%d (%s, %s)\n", version->majorVersion, version->minorVersion, version->libraryName,
            version->internalVersionText);
}

int runSpectrum(const Run& run, SampleSource& source, SafeOutput& plotFile, FILE* csv) {
    const Options& options = run.options;
    const BlockLayout& layout = run.layout;
    AveragedSpectrum spectrum;
    ProgressBar progress(layout.blocks, layout.hop / run.info.rate, !options.quiet);
    const RunResult result = averageSpectrum(source, layout, run.threads,
                                             [&](int64_t done) { progress.update(done); }, spectrum);
    progress.finish();
    if (!result.ok) return fail(run.subject, result.error);

    // Averaged power to dBFS through the library.
    const int bins = layout.bins;
    std::unique_ptr<float, decltype(&zebFree)> levels(zebsMalloc(bins), zebFree);
    if (!levels) return fail("zeb-spectrum", "out of memory");
    for (int k = 0; k < bins; ++k) levels.get()[k] = static_cast<float>(spectrum.power[k]);
    zebsbThresh1(levels.get(), bins, BlockAnalyzer::kFloorAmplitude * BlockAnalyzer::kFloorAmplitude, THRESH_LT);
    zebsbLg1(levels.get(), bins);
    zebsbMpy1(10.0f, levels.get(), bins);

    const int shown = run.lastBin - run.firstBin + 1;
    float* first = levels.get() + run.firstBin;
    // Peaks count when they stand well clear of the typical level, so that
    // the ripple of noise is not listed.
    std::vector<float> sorted(first, first + shown);
    std::nth_element(sorted.begin(), sorted.begin() + shown / 2, sorted.end());
    const double median = sorted[shown / 2];
    run.toScale(levels.get(), 0, bins);

    const double loudest = zebsMax(first, shown);
    // Headroom above the loudest bin for the peak labels.
    const double top = isfinite(options.top) ? options.top : ceil((loudest + 6.0) / 10.0) * 10.0;
    const double bottom = top - options.range;
    const double minLevel = std::max(bottom - run.offset.interior, median + kPeakClearance);
    const std::vector<Peak> peaks = findPeaks(spectrum.power, run.firstBin, run.lastBin, run.binHz, run.sums.enbw(),
                                              minLevel, options.peaks, run.lobeBins);
    const std::string unit = levelShortUnit(run.density);

    if (!options.quiet) {
        std::vector<float> scratch(static_cast<size_t>(shown));
        std::vector<uint8_t> codes(static_cast<size_t>(shown));
        levelsToCodes(first, shown, static_cast<float>(bottom), static_cast<float>(options.range), scratch.data(),
                      codes.data());
        fprintf(run.report, "\n");
        printTerminalChart(run.report, codes, bottom, top, run.fmin, run.fmax, unit);
        if (!peaks.empty()) {
            fprintf(run.report, "\nstrongest peaks:\n");
            for (size_t i = 0; i < peaks.size(); ++i)
                fprintf(run.report, "%4zu %12.1f Hz %9.2f dBFS\n", i + 1, peaks[i].frequency, peaks[i].level);
        } else {
            fprintf(run.report, "\nno peaks %.0f dB above the median level\n", kPeakClearance);
        }
    }

    if (csv != nullptr) {
        fputs(run.density ? "frequency_hz,density_db_re_fs2_per_hz\n" : "frequency_hz,level_dbfs\n", csv);
        for (int k = run.firstBin; k <= run.lastBin; ++k)
            fprintf(csv, "%.4f,%.4f\n", k * run.binHz, levels.get()[k]);
    }
    SpectrumPlot plot;
    plot.title = !options.title.empty() ? options.title : run.name + " \xE2\x80\x94 averaged spectrum";
    plot.subtitle = run.subtitle("Welch, " + std::to_string(layout.blocks) + (layout.blocks == 1 ? " block" : " blocks"));
    plot.frequencyScale = options.frequencyScale;
    plot.fmin = run.fmin;
    plot.fmax = run.fmax;
    plot.firstBinHz = run.firstBin * run.binHz;
    plot.binHz = run.binHz;
    plot.levels.assign(first, first + shown);
    plot.bottom = bottom;
    plot.top = top;
    plot.levelName = run.density ? "Density (" + levelUnit(true) + ")" : "Level (dBFS)";
    plot.width = options.width;
    plot.height = options.height;
    for (const Peak& peak : peaks) {
        // On a density plot the dot sits on the curve; the label gives the tone.
        const double at = run.density ? levels.get()[peak.bin] : peak.level;
        plot.peaks.push_back({peak.frequency, at, peakLabel(peak)});
    }
    if (!drawSpectrum(plot, run.outputs.format, plotFile.file())) return fail(plotFile.path(), "cannot be written");
    return 0;
}

int runSpectrogram(const Run& run, SampleSource& source, SafeOutput& plotFile, FILE* csv, NpyWriter* npy) {
    const Options& options = run.options;
    const BlockLayout& layout = run.layout;
    // A full-scale sine reads 0 dBFS, and in density its own level: the top.
    const double top = isfinite(options.top) ? options.top
                       : run.density        ? ceil(run.offset.interior / 10.0) * 10.0
                                            : 0.0;
    const double bottom = top - options.range;
    SpectrogramSetup setup;
    setup.blocks = layout.blocks;
    setup.hop = layout.hop;
    setup.size = layout.size;
    setup.frames = run.info.frames;
    setup.rate = run.info.rate;
    setup.start = run.start;
    setup.firstBin = run.firstBin;
    setup.lastBin = run.lastBin;
    setup.binHz = run.binHz;
    setup.frequencyScale = options.frequencyScale;
    setup.fmin = run.fmin;
    setup.fmax = run.fmax;
    setup.width = options.width;
    setup.height = options.height;
    setup.colourMap = options.colourMap;
    SpectrogramPlot plot(setup);
    if (csv != nullptr)
        fputs(run.density ? "time_s,frequency_hz,density_db_re_fs2_per_hz\n" : "time_s,frequency_hz,level_dbfs\n", csv);
    const int shown = run.lastBin - run.firstBin + 1;
    std::vector<float> scaled(static_cast<size_t>(shown));
    bool written = true;
    ProgressBar progress(layout.blocks, layout.hop / run.info.rate, !options.quiet);
    // The codes come from dBFS levels: the density's bottom moves by its offset.
    const RunResult result = spectrogram(
        source, layout, run.threads, static_cast<float>(bottom - run.offset.interior),
        static_cast<float>(options.range), [&](int64_t done) { progress.update(done); },
        [&](int64_t block, const float* levels, const uint8_t* codes) {
            plot.addBlock(block, codes);
            if (csv == nullptr && npy == nullptr) return;
            std::copy(levels + run.firstBin, levels + run.lastBin + 1, scaled.begin());
            run.toScale(scaled.data(), run.firstBin, shown);
            if (npy != nullptr) written = npy->addRow(scaled.data()) && written;
            if (csv == nullptr) return;
            const double time = run.start + (static_cast<double>(block) * layout.hop + layout.size / 2.0) / run.info.rate;
            for (int k = 0; k < shown; ++k)
                fprintf(csv, "%.5f,%.4f,%.4f\n", time, (run.firstBin + k) * run.binHz, scaled[k]);
        });
    progress.finish();
    if (!result.ok) return fail(run.subject, result.error);
    if (!written) return fail(run.outputs.npy, "cannot be written");
    if (!options.quiet)
        fprintf(run.report, "\n%lld blocks of %.1f ms, %.1f ms apart\n", static_cast<long long>(layout.blocks),
                1000.0 * layout.size / run.info.rate, 1000.0 * layout.hop / run.info.rate);
    const std::string title = !options.title.empty() ? options.title : run.name + " \xE2\x80\x94 spectrogram";
    if (!plot.write(run.outputs.format, plotFile.file(), title,
                    run.subtitle(run.density ? "density" : "amplitude"), bottom, top, levelShortUnit(run.density)))
        return fail(plotFile.path(), "cannot be written");
    return 0;
}

// The output names of one input, checked against each other, the input and
// what exists already. Empty when they may be written, else the error.
int planOutputs(Run& run) {
    const Options& options = run.options;
    const bool demo = run.input.empty();
    const std::string stem = demo ? "zeb-spectrum" : run.input == "-" ? "stdin" : withoutExtension(run.input);
    Outputs& out = run.outputs;
    const char* suffix = options.mode == Mode::Spectrum ? "spectrum" : "spectrogram";
    out.plot = !options.output.empty() ? expandName(options.output, stem)
               : demo                   ? std::string("zeb-spectrum.png")
                                        : stem + "-" + suffix + ".png";
    if (!imageFormatOf(out.plot, out.format))
        return fail(out.plot, "the plot is written as PNG, SVG or PDF by its extension: .png, .svg or .pdf");
    out.csv = options.csv == "-" ? "-" : expandName(options.csv, stem);
    out.npy = expandName(options.npy, stem);
    out.axes = out.npy.empty() ? std::string() : axesPathFor(out.npy);

    const std::string fileInput = demo || run.input == "-" ? std::string() : run.input;
    struct Target {
        const std::string* path;
        OutputKind kind;
    };
    const OutputKind plotKind = out.format == ImageFormat::Png   ? OutputKind::Png
                                : out.format == ImageFormat::Svg ? OutputKind::Svg
                                                                 : OutputKind::Pdf;
    std::vector<Target> targets = {{&out.plot, plotKind}};
    if (!out.csv.empty() && out.csv != "-") targets.push_back({&out.csv, OutputKind::Csv});
    if (!out.npy.empty()) {
        targets.push_back({&out.npy, OutputKind::Npy});
        targets.push_back({&out.axes, OutputKind::Axes});
    }
    for (size_t i = 0; i < targets.size(); ++i) {
        const std::string& path = *targets[i].path;
        if (!fileInput.empty() && path == fileInput) return fail(path, "is the input file; not overwritten");
        for (size_t j = 0; j < i; ++j)
            if (*targets[j].path == path)
                return fail(path, j == 0 ? "is also the plot's output" : "is named for two outputs");
        const std::string refusal = outputRefusal(path, fileInput, targets[i].kind);
        if (!refusal.empty()) return fail(path, refusal);
    }
    return 0;
}

int analyse(const Options& options, const std::string& input) {
    Run run;
    run.options = options;
    run.input = input;
    run.report = options.csv == "-" ? stderr : stdout;
    const bool demo = input.empty();
    run.subject = demo ? "demo" : input == "-" ? "standard input" : input;

    std::unique_ptr<SampleSource> source;
    std::string reason;
    if (demo) {
        source = demoSignal(1 << options.order);
        run.name = "built-in two-tone signal";
        if (options.channel > 1) return fail("demo", "has no channel " + std::to_string(options.channel));
        if (options.start > 0.0 || options.duration > 0.0)
            return fail("demo", "--start and --duration need an INPUT file");
    } else {
        source = input == "-" ? openStandardInput(options.channel, reason)
                              : openAudioFile(input, options.channel, reason);
        if (!source) return fail(run.subject, reason);
        run.name = input == "-" ? "standard input" : baseName(input);
    }
    run.info = source->info();

    // The part analysed, found by seeking.
    if (options.start > 0.0 || options.duration > 0.0) {
        const int64_t total = run.info.frames;
        const int64_t first = llround(options.start * run.info.rate);
        if (first >= total)
            return fail(run.subject, formatted("--start %.3f s is not before its end at %.3f s", options.start,
                                               total / run.info.rate));
        int64_t count = total - first;
        if (options.duration > 0.0) count = std::min(count, std::max<int64_t>(1, llround(options.duration * run.info.rate)));
        if (!source->selectFrames(first, count)) return fail(run.subject, "cannot seek to --start");
        run.info = source->info();
        run.start = first / run.info.rate;
    }

    // Frequencies shown, as whole bins.
    run.layout = blockLayout(options.order, effectiveHop(options), run.info.frames);
    const double nyquist = run.info.rate / 2.0;
    run.binHz = run.info.rate / run.layout.size;
    run.fmin = options.fmin;
    run.fmax = options.fmax < 0.0 ? nyquist : options.fmax;
    if (run.fmax > nyquist)
        return fail(run.subject, formatted("--fmax %g Hz is above its Nyquist frequency of %g Hz", run.fmax, nyquist));
    if (run.fmin >= run.fmax)
        return fail(run.subject, formatted("--fmin %g Hz is not below %g Hz", run.fmin, run.fmax));
    run.firstBin = static_cast<int>(ceil(run.fmin / run.binHz - 1e-9));
    run.lastBin = std::min(run.layout.bins - 1, static_cast<int>(floor(run.fmax / run.binHz + 1e-9)));
    if (run.firstBin > run.lastBin)
        return fail(run.subject, formatted("no FFT bin lies between %g and %g Hz (widen the range or raise --order)",
                                           run.fmin, run.fmax));

    // The window, once; Hann stays the library's own, applied by the library.
    const std::vector<double> coefficients = windowCoefficients(options.window, run.layout.size);
    if (coefficients.empty()) return fail("zeb-spectrum", "out of memory");
    std::vector<float> values(coefficients.begin(), coefficients.end());
    run.sums = windowSums(values);
    run.lobeBins = mainLobeBins(options.window);
    if (options.window.kind != WindowKind::Hann) {
        run.window = std::move(values);
        run.layout.window = run.window.data();
    }
    run.density = options.scale == LevelScale::Density;
    if (run.density) run.offset = densityOffset(run.sums, run.info.rate);

    // The outputs: checked and opened before the work, written at the end.
    const int planned = planOutputs(run);
    if (planned != 0) return planned;
    const Outputs& out = run.outputs;
    SafeOutput plotFile, csvFile, npyFile, axesFile;
    if (!plotFile.open(out.plot, reason)) return fail(out.plot, reason);
    FILE* csv = nullptr;
    if (out.csv == "-") {
        csv = stdout;
    } else if (!out.csv.empty()) {
        if (!csvFile.open(out.csv, reason)) return fail(out.csv, reason);
        csv = csvFile.file();
    }
    NpyWriter npyWriter;
    if (!out.npy.empty()) {
        if (!npyFile.open(out.npy, reason)) return fail(out.npy, reason);
        if (!axesFile.open(out.axes, reason)) return fail(out.axes, reason);
        if (!npyWriter.begin(npyFile.file(), run.lastBin - run.firstBin + 1)) return fail(out.npy, "cannot be written");
    }

    run.threads = options.threads > 0
                      ? options.threads
                      : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
    // No more workers than groups of blocks to give them.
    run.threads = static_cast<int>(std::min<int64_t>(run.threads, groupCount(run.layout)));
    if (!options.quiet) {
        if (demo) printLibrary(run.report);
        fprintf(run.report, "%s: %s%s%g Hz, %s, %s (%lld frames)\n", run.name.c_str(),
                demo ? "" : run.info.format.c_str(), demo ? "" : "; ", run.info.rate,
                channelText(run.info, options.channel).c_str(),
                durationText(static_cast<double>(run.info.frames) / run.info.rate).c_str(),
                static_cast<long long>(run.info.frames));
        if (run.start > 0.0 || options.duration > 0.0)
            fprintf(run.report, "analysed from %.3f s to %.3f s\n", run.start,
                    run.start + run.info.frames / run.info.rate);
        fprintf(run.report, "%s: %lld block%s, %s window, FFT %d (order %d), hop %d, %.2f Hz per bin, %d thread%s\n",
                options.mode == Mode::Spectrum ? "spectrum (Welch average)" : "spectrogram",
                static_cast<long long>(run.layout.blocks), run.layout.blocks == 1 ? "" : "s",
                options.window.name().c_str(), run.layout.size, run.layout.order, run.layout.hop, run.binHz,
                run.threads, run.threads == 1 ? "" : "s");
        fflush(run.report);
    }

    const int status = options.mode == Mode::Spectrum
                           ? runSpectrum(run, *source, plotFile, csv)
                           : runSpectrogram(run, *source, plotFile, csv, out.npy.empty() ? nullptr : &npyWriter);
    if (status != 0) return status;
    if (!out.npy.empty()) {
        SpectrogramAxes axes;
        axes.input = demo ? "" : input;
        axes.channel = options.channel;
        axes.rate = run.info.rate;
        axes.fftSize = run.layout.size;
        axes.hop = run.layout.hop;
        axes.window = options.window.name();
        axes.scale = run.density ? "density" : "amplitude";
        axes.unit = levelUnit(run.density);
        axes.rows = npyWriter.rows();
        axes.firstTime = run.start + run.layout.size / 2.0 / run.info.rate;
        axes.timeStep = run.layout.hop / run.info.rate;
        axes.columns = run.lastBin - run.firstBin + 1;
        axes.firstBin = run.firstBin;
        axes.binHz = run.binHz;
        if (!npyWriter.finish()) return fail(out.npy, "cannot be written");
        if (!writeAxes(axesFile.file(), axes)) return fail(out.axes, "cannot be written");
    }
    if (!plotFile.commit(reason)) return fail(out.plot, reason);
    if (csv == stdout && fflush(stdout) != 0) return fail("standard output", "cannot be written");
    if (csv != nullptr && csv != stdout && !csvFile.commit(reason)) return fail(out.csv, reason);
    if (!out.npy.empty() && (!npyFile.commit(reason) || !axesFile.commit(reason))) return fail(out.npy, reason);
    if (!options.quiet) {
        std::vector<std::string> written = {out.plot};
        if (!out.csv.empty()) written.push_back(out.csv == "-" ? "the CSV to standard output" : out.csv);
        if (!out.npy.empty()) {
            written.push_back(out.npy);
            written.push_back(out.axes);
        }
        std::string text = "wrote " + written[0];
        for (size_t i = 1; i < written.size(); ++i) text += (i + 1 == written.size() ? " and " : ", ") + written[i];
        fprintf(run.report, "%s\n", text.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const int parsed = parseOptions(argc, argv, options);
    if (parsed >= 0) return parsed;
    removeTemporaryFilesOnSignals();
    if (options.inputs.empty()) return analyse(options, "");
    int worst = 0;
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        if (i > 0 && !options.quiet) fprintf(options.csv == "-" ? stderr : stdout, "\n");
        worst = std::max(worst, analyse(options, options.inputs[i]));
    }
    return worst;
}
