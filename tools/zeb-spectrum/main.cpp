// zeb-spectrum: the averaged spectrum or the spectrogram of audio files,
// computed through HalvoZEB block by block (window, FFT, magnitude, floor,
// log10, scaling, conversion to display values), printed, drawn as PNG, SVG
// or PDF and optionally written as CSV or NumPy .npy; each channel on its
// own unless the mix or one channel is asked for. Without an input it shows
// a built-in two-tone signal.
//
// Exit status: 0 done (warnings, if any, on stderr and in the summary), 2
// bad input or options (one line on stderr), 1 an internal failure; with
// several inputs the highest of theirs.
#include <HalvoZEB.h>
#include <math.h>
#include <sched.h>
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
#include "peak_search.h"
#include "plot_canvas.h"
#include "progress.h"
#include "run_notes.h"
#include "safe_output.h"
#include "spectrogram_axes.h"
#include "spectrogram_plot.h"
#include "spectrum_plot.h"
#include "terminal_chart.h"
#include "window_function.h"

namespace {

constexpr double kPeakClearance = 20.0;  // dB above the whole spectrum's median level

using zeb::peaks::Peak;
using zeb::peaks::PeakKind;

int fail(const std::string& subject, const std::string& reason) {
    fprintf(stderr, "zeb-spectrum: %s: %s\n", subject.c_str(), reason.c_str());
    return 2;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string formatted(const char* format, double a, double b = 0.0, double c = 0.0) {
    char text[160];
    snprintf(text, sizeof text, format, a, b, c);
    return text;
}

std::string count(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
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

// What the list adds after a peak's level: its harmonics, or that it is a band.
std::string peakNote(const Peak& peak) {
    if (peak.kind == PeakKind::Band)
        return formatted("  band %.1f\xE2\x80\x93%.1f Hz, wider than one tone (the band's power)", peak.low, peak.high);
    if (!peak.harmonicNumbers.empty()) return "  and harmonics " + zeb::peaks::harmonicRuns(peak.harmonicNumbers);
    return "";
}

// The processors this process may run on (taskset, cgroups' cpusets).
int processorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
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
    std::string subject;  // in messages
    FILE* report = stdout;
    AudioInfo info;
    double start = 0.0;   // s into the file of the first frame analysed
    bool ranged = false;  // --start or --duration narrowed it
    BlockLayout layout;
    double binHz = 0.0;
    int firstBin = 0, lastBin = 0;
    double fmin = 0.0, fmax = 0.0;
    int threads = 1;
    bool density = false;
    std::vector<std::string> streams;  // "channel 1", ..., or one name
    std::vector<int> channels;         // each stream's channel, 0 for the mix
    std::string channelText;           // "2 channels (each on its own)"
    int64_t frames = 0;                // read
    Outputs outputs;

    std::string subtitle(const std::string& what) const {
        std::string span = ranged ? formatted("%.2f\xE2\x80\x93%.2f s", start, start + frames / info.rate)
                                  : durationText(static_cast<double>(frames) / info.rate);
        return formatted("%g Hz", info.rate) + " \xC2\xB7 " + channelText + " \xC2\xB7 " + span + " \xC2\xB7 FFT " +
               std::to_string(layout.size) + " \xC2\xB7 hop " + std::to_string(layout.hop) + " \xC2\xB7 " +
               options.window.displayName() + " \xC2\xB7 " + what;
    }
};

// dBFS to density (dB re 1 FS^2/Hz) in place, for bins first.. of count;
// nothing for amplitude.
void toScale(const Run& run, const DensityOffset& offset, float* levels, int first, int count) {
    if (!run.density) return;
    zebsbAdd1(static_cast<float>(offset.interior), levels, count);
    for (int k : {0, run.layout.bins - 1})
        if (k >= first && k < first + count) levels[k - first] += static_cast<float>(offset.edge - offset.interior);
}

DensityOffset densityOf(const Run& run, const RunResult& result) {
    if (!run.density) return {};
    WindowSums sums;
    sums.sum = result.window->sum();
    sums.squareSum = result.window->squareSum();
    sums.size = result.window->length();
    return densityOffset(sums, run.info.rate);
}

void printLibrary(FILE* out) {
    const LibVersion* version = zebGetLibVersion();
    fprintf(out, "HalvoZEB %d.%d (%s, %s)\n", version->majorVersion, version->minorVersion, version->libraryName,
            version->internalVersionText);
}

// What reading found that the numbers depend on.
void noteReading(const Run& run, const RunResult& result, RunNotes& notes) {
    for (size_t o = 0; o < result.damage.size(); ++o) {
        const Damage& damage = result.damage[o];
        if (damage.count == 0) continue;
        const std::string where = run.streams.size() > 1 ? " of " + run.streams[o] : "";
        notes.warn(count(damage.count, "sample", "samples") + where +
                   " not finite (NaN or infinity), the first at frame " + std::to_string(damage.firstFrame) +
                   formatted(" (%.4f s); read as 0, so only the blocks that hold them change",
                             damage.firstFrame / run.info.rate));
    }
    if (!result.readError.empty())
        notes.warn("reading stopped after " + count(result.frames, "frame", "frames") +
                   formatted(" (%.2f s) on a ", result.frames / run.info.rate) + result.readError +
                   "; the frames before it were analysed");
    const int64_t promised = std::max(run.info.frames, run.info.headerFrames);
    if (run.info.lengthKnown && result.frames < promised)
        notes.warn("the data ends after " + std::to_string(result.frames) + " of the " + std::to_string(promised) +
                   (run.ranged ? " frames asked for" : " frames its header gives") +
                   formatted(" (%.2f of %.2f s); the frames present were analysed", result.frames / run.info.rate,
                             promised / run.info.rate));
    if (!run.info.lengthKnown)
        notes.note("the file does not give its length; read to its end: " +
                   count(result.frames, "frame", "frames"));
    if (result.windowLength < run.layout.size)
        notes.note(count(result.frames, "frame", "frames") + ", fewer than the FFT size " +
                   std::to_string(run.layout.size) + ": one block, the window over the " +
                   std::to_string(result.windowLength) + " frames, zero-padded (as scipy.signal.welch with nperseg=" +
                   std::to_string(result.windowLength) + ", nfft=" + std::to_string(run.layout.size) + ")");
}

// The window as the analysis applied it, tabulated once for the peak
// searches of every stream.
zeb::peaks::WindowResponse windowResponse(const Run& run, const RunResult& result) {
    const Window& window = *result.window;
    return zeb::peaks::WindowResponse(std::vector<double>(window.values(), window.values() + window.length()),
                                      run.layout.size);
}

// A level column's name in the CSV, per stream when there are several.
std::string levelColumn(const Run& run, int stream) {
    const std::string name = run.density ? "density_db_re_fs2_per_hz" : "level_dbfs";
    return run.streams.size() == 1 ? name : name + "_ch" + std::to_string(run.channels[stream]);
}

int64_t expectedBlocks(const Run& run) {
    return run.info.lengthKnown && run.info.frames >= run.layout.size
               ? 1 + (run.info.frames - run.layout.size) / run.layout.hop
               : 0;
}

int runSpectrum(Run& run, SampleSource& source, SafeOutput& plotFile, FILE* csv, RunNotes& notes) {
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
        for (int k = 0; k < bins; ++k) level[k] = static_cast<float>(spectrum.power[o][k]);
        zebsbThresh1(level, bins, BlockAnalyzer::kFloorAmplitude * BlockAnalyzer::kFloorAmplitude, THRESH_LT);
        zebsbLg1(level, bins);
        zebsbMpy1(10.0f, level, bins);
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
    const std::string unit = levelShortUnit(run.density);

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

    if (!options.quiet) {
        fprintf(run.report, "\n%s averaged\n", count(result.blocks, "block", "blocks").c_str());
        std::vector<float> scratch(static_cast<size_t>(shown));
        std::vector<uint8_t> codes(static_cast<size_t>(shown));
        for (int o = 0; o < streams; ++o) {
            const SpectrumCurve& curve = plot.curves[o];
            const std::string which = streams > 1 ? ", " + curve.name : "";
            levelsToCodes(curve.levels.data(), shown, static_cast<float>(bottom), static_cast<float>(options.range),
                          scratch.data(), codes.data());
            fprintf(run.report, "\n");
            if (streams > 1) fprintf(run.report, "%s:\n", curve.name.c_str());
            printTerminalChart(run.report, codes, bottom, top, FrequencyScale(options.frequencyScale, run.fmin, run.fmax),
                               run.binHz, run.firstBin, unit);
            if (!peaks[o].empty()) {
                fprintf(run.report, "\nstrongest peaks%s (%.2f Hz per bin; tones closer than %.1f Hz merge into one):\n",
                        which.c_str(), run.binHz, resolutionHz);
                for (size_t i = 0; i < peaks[o].size(); ++i)
                    fprintf(run.report, "%4zu %12.1f Hz %9.2f dBFS%s\n", i + 1, peaks[o][i].frequency,
                            peaks[o][i].level, peakNote(peaks[o][i]).c_str());
            } else {
                fprintf(run.report, "\nno peaks%s standing %g dB out and %.0f dB above the median level\n",
                        which.c_str(), options.prominence, kPeakClearance);
            }
        }
    }

    if (csv != nullptr) {
        fputs("frequency_hz", csv);
        for (int o = 0; o < streams; ++o) fprintf(csv, ",%s", levelColumn(run, o).c_str());
        fputc('\n', csv);
        for (int k = run.firstBin; k <= run.lastBin; ++k) {
            fprintf(csv, "%.4f", k * run.binHz);
            for (int o = 0; o < streams; ++o) fprintf(csv, ",%.4f", levels.get()[static_cast<size_t>(o) * bins + k]);
            fputc('\n', csv);
        }
    }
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

int runSpectrogram(Run& run, SampleSource& source, SafeOutput& plotFile, FILE* csv, NpyWriter* npy,
                   RunNotes& notes) {
    const Options& options = run.options;
    const BlockLayout& layout = run.layout;
    const int streams = source.outputs();
    // The density's offset depends on the window's sums: a full block's, or
    // the frames' of a file shorter than one block.
    DensityOffset offset;
    int windowLength = layout.size;
    if (run.density) {
        if (run.info.lengthKnown && run.info.frames < layout.size) windowLength = static_cast<int>(run.info.frames);
        RunResult probe;
        probe.window = makeWindow(options.window, std::max(3, windowLength));
        if (!probe.window) return fail("zeb-spectrum", "out of memory for the window");
        offset = densityOf(run, probe);
    }
    // A full-scale sine reads 0 dBFS, and in density its own level: the top.
    const double top = isfinite(options.top) ? options.top
                       : run.density        ? ceil(offset.interior / 10.0) * 10.0
                                            : 0.0;
    const double bottom = top - options.range;
    SpectrogramSetup setup;
    setup.panels = streams;
    setup.hop = layout.hop;
    setup.size = layout.size;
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
    LevelDisplay display;
    // The codes come from dBFS levels: the density's bottom moves by its offset.
    display.bottom = static_cast<float>(bottom - offset.interior);
    display.range = static_cast<float>(options.range);
    display.rowFirstBin = plot.rowFirstBin();
    display.rowLastBin = plot.rowLastBin();
    display.keepLevels = csv != nullptr || npy != nullptr;
    if (csv != nullptr) {
        fputs("time_s,frequency_hz", csv);
        for (int o = 0; o < streams; ++o) fprintf(csv, ",%s", levelColumn(run, o).c_str());
        fputc('\n', csv);
    }
    const int shown = run.lastBin - run.firstBin + 1;
    std::vector<float> scaled(static_cast<size_t>(shown) * streams);
    bool written = true;
    ProgressBar progress(expectedBlocks(run), layout.hop / run.info.rate, !options.quiet);
    const RunResult result = spectrogram(
        source, layout, run.threads, display, [&](int64_t done, int64_t) { progress.update(done); },
        [&](int64_t block, int output, const float* levels, const uint8_t* rows) {
            plot.addBlock(block, output, rows);
            if (csv == nullptr && npy == nullptr) return;
            float* row = scaled.data() + static_cast<size_t>(output) * shown;
            std::copy(levels + run.firstBin, levels + run.lastBin + 1, row);
            toScale(run, offset, row, run.firstBin, shown);
            if (output != streams - 1) return;
            // Every stream's row of this block is in: time, then channel, then frequency.
            for (int o = 0; o < streams && npy != nullptr; ++o)
                written = npy->addRow(scaled.data() + static_cast<size_t>(o) * shown) && written;
            if (csv == nullptr) return;
            const double time =
                run.start + (static_cast<double>(block) * layout.hop + layout.size / 2.0) / run.info.rate;
            for (int k = 0; k < shown; ++k) {
                fprintf(csv, "%.5f,%.4f", time, (run.firstBin + k) * run.binHz);
                for (int o = 0; o < streams; ++o) fprintf(csv, ",%.4f", scaled[static_cast<size_t>(o) * shown + k]);
                fputc('\n', csv);
            }
        });
    progress.finish();
    if (!result.ok) return fail(run.subject, result.error);
    if (!written) return fail(run.outputs.npy, "cannot be written");
    run.frames = result.frames;
    noteReading(run, result, notes);
    if (run.density && result.windowLength != windowLength)
        notes.warn("the stream held fewer frames than one block: its densities are those of a " +
                   std::to_string(windowLength) + "-point window, not of its own " +
                   std::to_string(result.windowLength) + " points");
    if (!options.quiet)
        fprintf(run.report, "\n%s of %.1f ms, %.1f ms apart\n", count(result.blocks, "block", "blocks").c_str(),
                1000.0 * result.windowLength / run.info.rate, 1000.0 * layout.hop / run.info.rate);
    const std::string title = !options.title.empty() ? options.title : run.name + " \xE2\x80\x94 spectrogram";
    if (!plot.write(run.outputs.format, plotFile.file(), title, run.subtitle(run.density ? "density" : "amplitude"),
                    streams > 1 ? run.streams : std::vector<std::string>{}, bottom, top,
                    levelShortUnit(run.density), result.frames, run.info.rate, run.start))
        return fail(plotFile.path(), "cannot be written");
    return 0;
}

// The output names of one input, checked against each other, the input and
// what exists already. 0 when they may be written, else the exit status.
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
        if (options.channel > 1) return fail("demo", "has no channel " + std::to_string(options.channel));
        if (options.start > 0.0 || options.duration > 0.0)
            return fail("demo", "--start and --duration need an INPUT file");
        source = demoSignal(1 << options.order);
        run.name = "built-in two-tone signal";
    } else {
        source = input == "-" ? openStandardInput(options.channel, reason)
                              : openAudioFile(input, options.channel, reason);
        if (!source) return fail(run.subject, reason);
        run.name = input == "-" ? "standard input" : baseName(input);
    }
    run.info = source->info();
    RunNotes notes(run.subject);
    for (int o = 0; o < source->outputs(); ++o) {
        const int channel = source->channelOf(o);
        run.channels.push_back(channel);
        run.streams.push_back(channel == 0 ? "mix" : "channel " + std::to_string(channel));
    }
    run.channelText = count(run.info.channels, "channel", "channels");
    if (run.info.channels > 1)
        run.channelText += source->outputs() > 1   ? " (each on its own)"
                           : source->channelOf(0) ? " (channel " + std::to_string(source->channelOf(0)) + ")"
                                                  : " (mix)";
    if (options.channel == kEachChannel && run.info.channels > kMostChannelsShown)
        notes.note(std::to_string(run.info.channels) + " channels, more than the " +
                   std::to_string(kMostChannelsShown) + " shown one by one: their mix is analysed "
                   "(--channel N for one of them)");

    // The part analysed, found by seeking.
    if (options.start > 0.0 || options.duration > 0.0) {
        if (!run.info.lengthKnown) return fail(run.subject, "does not give its length; --start and --duration need one");
        const int64_t present = run.info.frames;
        const int64_t first = llround(options.start * run.info.rate);
        if (first >= present)
            return fail(run.subject, formatted("--start %.3f s is not before its end at %.3f s", options.start,
                                               present / run.info.rate));
        const int64_t promisedEnd = std::max(present, run.info.headerFrames);
        const int64_t wanted = options.duration > 0.0 ? std::max<int64_t>(1, llround(options.duration * run.info.rate))
                                                      : promisedEnd - first;
        const int64_t frames = std::min(wanted, present - first);
        const int64_t promised = std::min(wanted, promisedEnd - first);
        if (!source->selectFrames(first, frames, promised)) return fail(run.subject, "cannot seek to --start");
        run.info = source->info();
        run.start = first / run.info.rate;
        run.ranged = true;
    }

    // Frequencies shown, as whole bins.
    run.layout = blockLayout(options.order, effectiveHop(options), options.window);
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
    run.density = options.scale == LevelScale::Density;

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
    const int streams = source->outputs();
    if (!out.npy.empty()) {
        if (!npyFile.open(out.npy, reason)) return fail(out.npy, reason);
        if (!axesFile.open(out.axes, reason)) return fail(out.axes, reason);
        if (!npyWriter.begin(npyFile.file(), run.lastBin - run.firstBin + 1, streams))
            return fail(out.npy, "cannot be written");
    }

    run.threads = options.threads > 0 ? options.threads : std::clamp(processorsAvailable(), 1, 64);
    // No more workers than groups of blocks to give them.
    if (run.info.lengthKnown)
        run.threads = static_cast<int>(std::min<int64_t>(run.threads, groupCount(run.layout, run.info.frames)));
    if (!options.quiet) {
        if (demo) printLibrary(run.report);
        const std::string length =
            run.info.lengthKnown ? durationText(static_cast<double>(run.info.frames) / run.info.rate) + " (" +
                                       count(run.info.frames, "frame", "frames") + ")"
                                 : "length not given";
        fprintf(run.report, "%s: %s%s%g Hz, %s, %s\n", run.name.c_str(), demo ? "" : run.info.format.c_str(),
                demo ? "" : "; ", run.info.rate, run.channelText.c_str(), length.c_str());
        if (run.ranged)
            fprintf(run.report, "analysed from %.3f s to %.3f s\n", run.start,
                    run.start + run.info.frames / run.info.rate);
        fprintf(run.report, "%s: %s window, FFT %d (order %d), hop %d, %.2f Hz per bin, %d thread%s\n",
                options.mode == Mode::Spectrum ? "spectrum (Welch average)" : "spectrogram",
                options.window.displayName().c_str(), run.layout.size, run.layout.order, run.layout.hop, run.binHz,
                run.threads, run.threads == 1 ? "" : "s");
        fflush(run.report);
    }

    const int status = options.mode == Mode::Spectrum
                           ? runSpectrum(run, *source, plotFile, csv, notes)
                           : runSpectrogram(run, *source, plotFile, csv, out.npy.empty() ? nullptr : &npyWriter,
                                            notes);
    if (status != 0) return status;
    if (!out.npy.empty()) {
        SpectrogramAxes axes;
        axes.input = demo ? "" : input;
        axes.channels = run.channels;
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
        notes.printSummary(run.report);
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
