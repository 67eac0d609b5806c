// zeb-spectrum: the averaged spectrum or the spectrogram of an audio file,
// computed through HalvoZEB block by block (window, FFT, magnitude, floor,
// log10, scaling, conversion to display values), printed, drawn as PNG and
// optionally written as CSV. Without an input it shows a built-in two-tone
// signal.
//
// Exit status: 0 done, 2 bad input or options (one line on stderr), 1 an
// internal failure.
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
#include "options.h"
#include "peaks.h"
#include "progress.h"
#include "safe_output.h"
#include "spectrogram_plot.h"
#include "spectrum_plot.h"
#include "terminal_chart.h"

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

// What the user sees of the run: the file, then what was computed.
struct Run {
    Options options;
    std::string name;  // shown in titles
    AudioInfo info;
    BlockLayout layout;
    double binHz = 0.0;
    int firstBin = 0, lastBin = 0;
    double fmin = 0.0, fmax = 0.0;
    int threads = 1;

    std::string subtitle(const char* what) const {
        std::string text = formatted("%g Hz", info.rate) + " \xC2\xB7 " + channelText(info, options.channel) +
                           " \xC2\xB7 " + durationText(static_cast<double>(info.frames) / info.rate) + " \xC2\xB7 FFT " +
                           std::to_string(layout.size) + " (order " + std::to_string(layout.order) + ")" +
                           " \xC2\xB7 hop " + std::to_string(layout.hop) + " \xC2\xB7 " + what;
        return text;
    }
};

void printLibrary() {
    const LibVersion* version = zebGetLibVersion();
    printf("HalvoZEB %d.%d (%s, %s)\n", version->majorVersion, version->minorVersion, version->libraryName,
           version->internalVersionText);
}

int runSpectrum(const Run& run, SampleSource& source, SafeOutput& png, SafeOutput* csv) {
    const Options& options = run.options;
    const BlockLayout& layout = run.layout;
    AveragedSpectrum spectrum;
    ProgressBar progress(layout.blocks, layout.hop / run.info.rate, !options.quiet);
    const RunResult result = averageSpectrum(source, layout, run.threads,
                                             [&](int64_t done) { progress.update(done); }, spectrum);
    progress.finish();
    if (!result.ok) return fail(run.options.input.empty() ? "demo" : options.input, result.error);

    // Averaged power to dBFS through the library.
    const int bins = layout.bins;
    std::unique_ptr<float, decltype(&zebFree)> levels(zebsMalloc(bins), zebFree);
    if (!levels) return fail("zeb-spectrum", "out of memory");
    for (int k = 0; k < bins; ++k) levels.get()[k] = static_cast<float>(spectrum.power[k]);
    zebsbThresh1(levels.get(), bins, BlockAnalyzer::kFloorAmplitude * BlockAnalyzer::kFloorAmplitude, THRESH_LT);
    zebsbLg1(levels.get(), bins);
    zebsbMpy1(10.0f, levels.get(), bins);

    const int shown = run.lastBin - run.firstBin + 1;
    const float* first = levels.get() + run.firstBin;
    const double loudest = zebsMax(first, shown);
    // Headroom above the loudest bin for the peak labels.
    const double top = ceil((loudest + 6.0) / 10.0) * 10.0;
    const double bottom = top - options.range;
    const double enbw = layout.size * spectrum.windowSquareSum / (spectrum.windowSum * spectrum.windowSum);
    // Peaks count when they stand well clear of the typical level, so that
    // the ripple of noise is not listed.
    std::vector<float> sorted(first, first + shown);
    std::nth_element(sorted.begin(), sorted.begin() + shown / 2, sorted.end());
    const double minLevel = std::max(bottom, sorted[shown / 2] + kPeakClearance);
    const std::vector<Peak> peaks =
        findPeaks(spectrum.power, run.firstBin, run.lastBin, run.binHz, enbw, minLevel, options.peaks);

    if (!options.quiet) {
        std::vector<float> scratch(static_cast<size_t>(shown));
        std::vector<uint8_t> codes(static_cast<size_t>(shown));
        levelsToCodes(first, shown, static_cast<float>(bottom), static_cast<float>(options.range), scratch.data(),
                      codes.data());
        printf("\n");
        printTerminalChart(codes, bottom, top, run.fmin, run.fmax);
        if (!peaks.empty()) {
            printf("\nstrongest peaks:\n");
            for (size_t i = 0; i < peaks.size(); ++i)
                printf("%4zu %12.1f Hz %9.2f dBFS\n", i + 1, peaks[i].frequency, peaks[i].level);
        } else {
            printf("\nno peaks %.0f dB above the median level\n", kPeakClearance);
        }
    }

    if (csv != nullptr) {
        fputs("frequency_hz,level_dbfs\n", csv->file());
        for (int k = run.firstBin; k <= run.lastBin; ++k)
            fprintf(csv->file(), "%.4f,%.4f\n", k * run.binHz, levels.get()[k]);
    }
    SpectrumPlot plot;
    plot.title = run.name + " \xE2\x80\x94 averaged spectrum";
    plot.subtitle = run.subtitle(("Welch, Hann, " + std::to_string(layout.blocks) +
                                 (layout.blocks == 1 ? " block" : " blocks")).c_str());
    plot.fmin = run.fmin;
    plot.fmax = run.fmax;
    plot.firstBinHz = run.firstBin * run.binHz;
    plot.binHz = run.binHz;
    plot.levels.assign(first, first + shown);
    plot.bottom = bottom;
    plot.top = top;
    plot.peaks = peaks;
    if (!drawSpectrumPng(plot, png.file())) return fail(png.path(), "cannot be written");
    return 0;
}

int runSpectrogram(const Run& run, SampleSource& source, SafeOutput& png, SafeOutput* csv) {
    const Options& options = run.options;
    const BlockLayout& layout = run.layout;
    const double top = 0.0, bottom = -options.range;
    SpectrogramPlot plot(layout.blocks, layout.hop, layout.size, run.info.frames, run.info.rate, run.firstBin, run.lastBin);
    if (csv != nullptr) fputs("time_s,frequency_hz,level_dbfs\n", csv->file());
    ProgressBar progress(layout.blocks, layout.hop / run.info.rate, !options.quiet);
    const RunResult result = spectrogram(
        source, layout, run.threads, static_cast<float>(bottom), static_cast<float>(options.range),
        [&](int64_t done) { progress.update(done); },
        [&](int64_t block, const float* levels, const uint8_t* codes) {
            plot.addBlock(block, codes);
            if (csv == nullptr) return;
            const double time = (static_cast<double>(block) * layout.hop + layout.size / 2.0) / run.info.rate;
            for (int k = run.firstBin; k <= run.lastBin; ++k)
                fprintf(csv->file(), "%.5f,%.4f,%.4f\n", time, k * run.binHz, levels[k]);
        });
    progress.finish();
    if (!result.ok) return fail(run.options.input.empty() ? "demo" : options.input, result.error);
    if (!options.quiet) printf("\n%lld blocks of %.1f ms, %.1f ms apart\n", static_cast<long long>(layout.blocks),
                               1000.0 * layout.size / run.info.rate, 1000.0 * layout.hop / run.info.rate);
    const std::string title = run.name + " \xE2\x80\x94 spectrogram";
    if (!plot.write(png.file(), title, run.subtitle("Hann"), run.fmin, run.fmax, bottom, top))
        return fail(png.path(), "cannot be written");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Run run;
    Options& options = run.options;
    const int parsed = parseOptions(argc, argv, options);
    if (parsed >= 0) return parsed;
    removeTemporaryFilesOnSignals();
    const bool demo = options.input.empty();

    std::unique_ptr<SampleSource> source;
    if (demo) {
        source = demoSignal(1 << options.order);
        run.name = "built-in two-tone signal";
    } else {
        std::string reason;
        source = openAudioFile(options.input, options.channel, reason);
        if (!source) return fail(options.input, reason);
        run.name = baseName(options.input);
    }
    if (demo && options.channel > 1) return fail("demo", "has no channel " + std::to_string(options.channel));
    run.info = source->info();
    const std::string subject = demo ? "demo" : options.input;

    // Frequencies shown, as whole bins.
    run.layout = blockLayout(options.order, effectiveHop(options), run.info.frames);
    const double nyquist = run.info.rate / 2.0;
    run.binHz = run.info.rate / run.layout.size;
    run.fmin = options.fmin;
    run.fmax = options.fmax < 0.0 ? nyquist : options.fmax;
    if (run.fmax > nyquist)
        return fail(subject, formatted("--fmax %g Hz is above its Nyquist frequency of %g Hz", run.fmax, nyquist));
    if (run.fmin >= run.fmax) return fail(subject, formatted("--fmin %g Hz is not below %g Hz", run.fmin, run.fmax));
    run.firstBin = static_cast<int>(ceil(run.fmin / run.binHz - 1e-9));
    run.lastBin = std::min(run.layout.bins - 1, static_cast<int>(floor(run.fmax / run.binHz + 1e-9)));
    if (run.firstBin > run.lastBin)
        return fail(subject, formatted("no FFT bin lies between %g and %g Hz (widen the range or raise --order)",
                                       run.fmin, run.fmax));

    // The outputs: checked and opened before the work, written at the end.
    const std::string pngPath = !options.output.empty() ? options.output
                                : demo ? "zeb-spectrum.png"
                                       : derivedOutputName(options.input,
                                                           options.mode == Mode::Spectrum ? "spectrum" : "spectrogram");
    if (!demo && pngPath == options.input) return fail(pngPath, "is the input file; not overwritten");
    std::string refusal = outputRefusal(pngPath, options.input, OutputKind::Png);
    if (!refusal.empty()) return fail(pngPath, refusal);
    if (!options.csv.empty()) {
        if (options.csv == pngPath) return fail(options.csv, "is also the PNG output");
        if (!demo && options.csv == options.input) return fail(options.csv, "is the input file; not overwritten");
        refusal = outputRefusal(options.csv, options.input, OutputKind::Csv);
        if (!refusal.empty()) return fail(options.csv, refusal);
    }
    SafeOutput png, csv;
    std::string reason;
    if (!png.open(pngPath, reason)) return fail(pngPath, reason);
    if (!options.csv.empty() && !csv.open(options.csv, reason)) return fail(options.csv, reason);

    run.threads = options.threads > 0
                      ? options.threads
                      : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
    // No more workers than groups of blocks to give them.
    run.threads = static_cast<int>(std::min<int64_t>(run.threads, groupCount(run.layout)));
    if (!options.quiet) {
        if (demo) printLibrary();
        printf("%s: %s%s%g Hz, %s, %s (%lld frames)\n", run.name.c_str(), demo ? "" : run.info.format.c_str(),
               demo ? "" : "; ", run.info.rate, channelText(run.info, options.channel).c_str(),
               durationText(static_cast<double>(run.info.frames) / run.info.rate).c_str(),
               static_cast<long long>(run.info.frames));
        printf("%s: %lld block%s, Hann window, FFT %d (order %d), hop %d, %.2f Hz per bin, %d thread%s\n",
               options.mode == Mode::Spectrum ? "spectrum (Welch average)" : "spectrogram",
               static_cast<long long>(run.layout.blocks), run.layout.blocks == 1 ? "" : "s", run.layout.size, run.layout.order, run.layout.hop, run.binHz,
               run.threads, run.threads == 1 ? "" : "s");
        fflush(stdout);
    }

    const int status = options.mode == Mode::Spectrum
                           ? runSpectrum(run, *source, png, options.csv.empty() ? nullptr : &csv)
                           : runSpectrogram(run, *source, png, options.csv.empty() ? nullptr : &csv);
    if (status != 0) return status;
    if (!png.commit(reason)) return fail(pngPath, reason);
    if (!options.csv.empty() && !csv.commit(reason)) return fail(options.csv, reason);
    if (!options.quiet) {
        printf("wrote %s", pngPath.c_str());
        if (!options.csv.empty()) printf(" and %s", options.csv.c_str());
        printf("\n");
    }
    return 0;
}
