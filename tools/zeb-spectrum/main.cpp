// zeb-spectrum: the averaged spectrum or the spectrogram of an audio file,
// computed through HalvoZEB block by block (window, FFT, magnitude, floor,
// log10, scaling, conversion to display values), printed, drawn as PNG and
// optionally written as CSV; each channel on its own unless the mix or one
// channel is asked for. Without an input it shows a built-in two-tone
// signal.
//
// Exit status: 0 done (warnings, if any, on stderr and in the summary), 2
// bad input or options (one line on stderr), 1 an internal failure.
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
#include "options.h"
#include "peaks.h"
#include "progress.h"
#include "run_notes.h"
#include "safe_output.h"
#include "spectrogram_plot.h"
#include "spectrum_plot.h"
#include "terminal_chart.h"

namespace {

// The median is taken over the bins shown, stream by stream: with a median of -95 dBFS a peak has
// to reach -75 dBFS. The text printed when a stream has no peaks quotes this same constant.
constexpr double kPeakClearance = 20.0;  // dB above the median level

// Hands back exit status 2 so that a caller can report and leave in one statement, return
// fail(...). main passes the status of the two run functions on unchanged.
int fail(const std::string& subject, const std::string& reason) {
    fprintf(stderr, "zeb-spectrum: %s: %s\n", subject.c_str(), reason.c_str());
    return 2;
}

// "music/a.wav" gives "a.wav"; a path without a slash comes back whole.
std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The format may use up to three conversions, for doubles; unused arguments are ignored by
// snprintf. The result is cut at 159 characters, so a longer message needs a larger buffer.
std::string formatted(const char* format, double a, double b = 0.0, double c = 0.0) {
    char text[160];
    snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Zero takes the plural form, as in "0 blocks".
std::string count(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// 2.50 s, 4:05, 1:00:00.
std::string durationText(double seconds) {
    if (seconds < 60.0) return formatted("%.2f s", seconds);
    // Rounding to whole seconds before the split lets the carry reach the minutes: 119.7 s becomes
    // 120 and prints as 2:00, not 1:60.
    const long whole = lround(seconds);
    char text[64];
    // 3725 s takes the second form: 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so 1:02:05.
    if (whole < 3600)
        snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    else
        snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

// The processors this process may run on (taskset, cgroups' cpusets).
int processorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    // hardware_concurrency may return 0 when the number is not known, hence the lower limit of 1.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// What the user sees of the run: the file, then what was computed.
struct Run {
    // main fills in the fields from here to streams and channels before the analysis starts;
    // frames follows once the input has been read.
    Options options;
    std::string name;     // shown in titles
    std::string subject;  // in messages
    AudioInfo info;
    BlockLayout layout;
    // Sample rate over FFT size: 48000 Hz and 4096 points give 11.71875 Hz. Bin k is centred at k
    // * binHz.
    double binHz = 0.0;
    // Both ends are included, so lastBin - firstBin + 1 bins are shown.
    int firstBin = 0, lastBin = 0;
    // The limits as asked for, in Hz, not rounded to bin centres; the plots take them as their
    // axis limits.
    double fmin = 0.0, fmax = 0.0;
    int threads = 1;
    // Indexed by source output, the same index that the damage list, the averaged power and the
    // plot curves use.
    std::vector<std::string> streams;  // "channel 1", ..., or one name
    std::string channels;              // "2 channels (each on its own)"
    int64_t frames = 0;                // read

    // Needs frames, so runSpectrum and runSpectrogram call it after copying the count from the
    // result; before that the duration would read 0.00 s.
    std::string subtitle(const std::string& what) const {
        return formatted("%g Hz", info.rate) + " \xC2\xB7 " + channels + " \xC2\xB7 " +
               durationText(static_cast<double>(frames) / info.rate) + " \xC2\xB7 FFT " +
               std::to_string(layout.size) + " (order " + std::to_string(layout.order) + ")" + " \xC2\xB7 hop " +
               std::to_string(layout.hop) + " \xC2\xB7 " + what;
    }
};

void printLibrary() {
    const LibVersion* version = zebGetLibVersion();
    printf("HalvoZEB %d.%d (%s, %s)\n", version->majorVersion, version->minorVersion, version->libraryName,
           version->internalVersionText);
}

// What reading found that the numbers depend on.
void noteReading(const Run& run, const RunResult& result, RunNotes& notes) {
    // Callers have already returned if result.ok was false, so what is collected here qualifies a
    // finished result and does not stop the run.
    for (size_t o = 0; o < result.damage.size(); ++o) {
        const Damage& damage = result.damage[o];
        if (damage.count == 0) continue;
        // The stream is named only where there are several to tell apart.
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
    // The larger of the two frame counts, so that a shortfall against either of them is reported.
    const int64_t promised = std::max(run.info.frames, run.info.headerFrames);
    if (run.info.lengthKnown && result.frames < promised)
        notes.warn("the data ends after " + std::to_string(result.frames) + " of the " + std::to_string(promised) +
                   " frames its header gives" +
                   formatted(" (%.2f of %.2f s); the frames present were analysed", result.frames / run.info.rate,
                             promised / run.info.rate));
    // Excludes the warning above, which needs a known length to compare with.
    if (!run.info.lengthKnown)
        notes.note("the file does not give its length; read to its end: " +
                   count(result.frames, "frame", "frames"));
    // The window is shorter than the FFT when the input holds too few frames for one full block.
    // 1000 frames with an FFT of 4096 give a window of 1000 and 3096 zeros.
    if (result.windowLength < run.layout.size)
        notes.note(count(result.frames, "frame", "frames") + ", fewer than the FFT size " +
                   std::to_string(run.layout.size) + ": one block, the window over the " +
                   std::to_string(result.windowLength) + " frames, zero-padded (as scipy.signal.welch with nperseg=" +
                   std::to_string(result.windowLength) + ", nfft=" + std::to_string(run.layout.size) + ")");
}

// Describes the peak that one pure tone makes, in units of FFT bins. findPeaks gets it in order to
// judge peaks against it.
LobeShape lobeShape(const Run& run, const RunResult& result) {
    // A window shorter than the FFT spreads a tone over more of its bins.
    const std::shared_ptr<const Window> window = result.window;
    // 1 for a full-length window. With 1024 frames in a 4096-point FFT it is 4: the bins lie four
    // times closer together than the window's own, so its widths count four times as many of them.
    const double stretch = static_cast<double>(run.layout.size) / window->length();
    LobeShape shape;
    // Equivalent noise bandwidth in FFT bins. The FFT size as factor already includes the stretch:
    // for 1024 equal weights of 1 in 4096 points it gives 4096 * 1024 / 1024^2 = 4.
    shape.enbw = run.layout.size * window->squareSum() / (window->sum() * window->sum());
    shape.halfWidth = window->mainLobeBins() * stretch;
    shape.sixDbWidth = window->sixDbBins() * stretch;
    // The caller passes an offset in FFT bins, and dividing by stretch turns it into the window's
    // own bins. The lambda holds its own shared_ptr, so the window lives as long as the shape
    // does.
    shape.response = [window, stretch](double bins) { return window->response(bins / stretch); };
    return shape;
}

// Analyses the whole input first, then derives levels, peaks, chart, CSV and PNG from the one
// averaged result. It writes to the open outputs but does not commit them; that is left to main,
// which does so on a return of 0.
int runSpectrum(Run& run, SampleSource& source, SafeOutput& png, SafeOutput* csv, RunNotes& notes) {
    const Options& options = run.options;
    const BlockLayout& layout = run.layout;
    AveragedSpectrum spectrum;
    // Blocks that fit whole: 10000 frames with size 4096 and hop 1024 give 1 + 5904 / 1024 = 6. It
    // stays 0 when the length is unknown or below one block.
    const int64_t expected = run.info.lengthKnown && run.info.frames >= layout.size
                                 ? 1 + (run.info.frames - layout.size) / layout.hop
                                 : 0;
    ProgressBar progress(expected, layout.hop / run.info.rate, !options.quiet);
    const RunResult result = averageSpectrum(source, layout, run.threads,
                                             [&](int64_t done, int64_t) { progress.update(done); }, spectrum);
    progress.finish();
    if (!result.ok) return fail(run.subject, result.error);
    // Set before the subtitle is built further down, which turns it into a duration.
    run.frames = result.frames;
    noteReading(run, result, notes);

    // Averaged power to dBFS through the library, stream by stream.
    const int bins = layout.bins;
    const int streams = static_cast<int>(spectrum.power.size());
    // At least 1, since main refuses an empty bin range. The median below relies on that.
    const int shown = run.lastBin - run.firstBin + 1;
    // One block of memory for the streams, one after the other: bin k of stream o is at o * bins +
    // k. Memory from zebsMalloc has to go back through zebFree, hence the deleter.
    std::unique_ptr<float, decltype(&zebFree)> levels(zebsMalloc(bins * streams), zebFree);
    if (!levels) return fail("zeb-spectrum", "out of memory");
    // Far below what a level can be after the floor is applied, so the first stream replaces it.
    double loudest = -1e30;
    for (int o = 0; o < streams; ++o) {
        float* level = levels.get() + static_cast<size_t>(o) * bins;
        for (int k = 0; k < bins; ++k) level[k] = static_cast<float>(spectrum.power[o][k]);
        // The floor is squared because these values are powers, not amplitudes. It has to come
        // before the logarithm, which has no finite value for a power of 0 as digital silence
        // gives.
        zebsbThresh1(level, bins, BlockAnalyzer::kFloorAmplitude * BlockAnalyzer::kFloorAmplitude, THRESH_LT);
        zebsbLg1(level, bins);
        // Ten and not twenty, again because these are powers: 0.01 has the logarithm -2 and
        // becomes -20 dBFS.
        zebsbMpy1(10.0f, level, bins);
        // Looks at the shown bins alone but across the streams, so that the curves share one level
        // axis and a loud bin outside the range does not shift it.
        loudest = std::max<double>(loudest, zebsMax(level + run.firstBin, shown));
    }
    // Headroom above the loudest bin for the peak labels.
    const double top = ceil((loudest + 6.0) / 10.0) * 10.0;
    // With a loudest bin at -12 dBFS, top is ceil(-0.6) * 10 = 0; at -3.2 it is ceil(0.28) * 10 =
    // 10. A range of 120 dB then ends at -120 or -110.
    const double bottom = top - options.range;
    const LobeShape shape = lobeShape(run, result);
    const double lobeHz = shape.halfWidth * run.binHz;

    SpectrumPlot plot;
    for (int o = 0; o < streams; ++o) {
        // Points at the first shown bin, so index 0 here and in curve.levels stands for
        // run.firstBin.
        const float* first = levels.get() + static_cast<size_t>(o) * bins + run.firstBin;
        // Peaks count when they stand well clear of the typical level, so
        // that the ripple of noise is not listed.
        std::vector<float> sorted(first, first + shown);
        // nth_element reorders its input, which is why it works on a copy. For an even count this
        // picks the upper of the two middle values.
        std::nth_element(sorted.begin(), sorted.begin() + shown / 2, sorted.end());
        // Peaks below the bottom of the axis are left out too: a median of -90 asks for -70, but
        // if the axis ends at -60, then -60 decides.
        const double minLevel = std::max(bottom, sorted[shown / 2] + kPeakClearance);
        SpectrumCurve curve;
        curve.name = run.streams[o];
        curve.levels.assign(first, first + shown);
        // Takes the averaged linear power, indexed by absolute bin, and not the dB levels made
        // from it; minLevel, however, is in dB.
        curve.peaks = findPeaks(spectrum.power[o], run.firstBin, run.lastBin, run.binHz, shape, minLevel,
                                options.peaks);
        // Peaks are numbered from 1 in the order found, the same numbers the printed list gives
        // them.
        for (size_t i = 0; i < curve.peaks.size(); ++i)
            if (curve.peaks[i].merged)
                notes.warn("peak " + std::to_string(i + 1) + (streams > 1 ? " of " + run.streams[o] : "") +
                           formatted(" (%.1f Hz) is wider than one tone: tones closer than the main lobe "
                                     "(%.1f Hz) may be merged into it, at a wrong level; a higher --order "
                                     "separates them",
                                     curve.peaks[i].frequency, lobeHz));
        // The curve is moved from and not used again; later steps read it through plot.curves.
        plot.curves.push_back(std::move(curve));
    }

    if (!options.quiet) {
        printf("\n%s averaged\n", count(result.blocks, "block", "blocks").c_str());
        // Both buffers serve the streams in turn, as the number of bins shown is the same for
        // each.
        std::vector<float> scratch(static_cast<size_t>(shown));
        std::vector<uint8_t> codes(static_cast<size_t>(shown));
        for (int o = 0; o < streams; ++o) {
            const SpectrumCurve& curve = plot.curves[o];
            const std::string which = streams > 1 ? ", " + curve.name : "";
            levelsToCodes(curve.levels.data(), shown, static_cast<float>(bottom), static_cast<float>(options.range),
                          scratch.data(), codes.data());
            printf("\n");
            if (streams > 1) printf("%s:\n", curve.name.c_str());
            printTerminalChart(codes, bottom, top, run.fmin, run.fmax);
            if (!curve.peaks.empty()) {
                printf("\nstrongest peaks%s (%.2f Hz per bin; tones closer than %.1f Hz merge into one):\n",
                       which.c_str(), run.binHz, lobeHz);
                for (size_t i = 0; i < curve.peaks.size(); ++i)
                    printf("%4zu %12.1f Hz %9.2f dBFS%s\n", i + 1, curve.peaks[i].frequency, curve.peaks[i].level,
                           curve.peaks[i].merged ? "  wider than one tone" : "");
            } else {
                printf("\nno peaks%s %.0f dB above the median level\n", which.c_str(), kPeakClearance);
            }
        }
    }

    if (csv != nullptr) {
        FILE* out = csv->file();
        fputs("frequency_hz", out);
        // Columns are named by channel number, not by stream index. A single stream gets the plain
        // name, whose format has no conversion, so the extra argument is ignored.
        for (int o = 0; o < streams; ++o)
            fprintf(out, streams == 1 ? ",level_dbfs" : ",level_dbfs_ch%d", source.channelOf(o));
        fputc('\n', out);
        for (int k = run.firstBin; k <= run.lastBin; ++k) {
            fprintf(out, "%.4f", k * run.binHz);
            // Reads the full level buffer, so k is the absolute bin; curve.levels would need k -
            // run.firstBin.
            for (int o = 0; o < streams; ++o) fprintf(out, ",%.4f", levels.get()[static_cast<size_t>(o) * bins + k]);
            fputc('\n', out);
        }
    }
    plot.title = run.name + " \xE2\x80\x94 averaged spectrum";
    plot.subtitle = run.subtitle("Welch, Hann, " + count(result.blocks, "block", "blocks"));
    plot.fmin = run.fmin;
    plot.fmax = run.fmax;
    // The frequency of the first entry in each curve's levels; later entries follow at steps of
    // binHz.
    plot.firstBinHz = run.firstBin * run.binHz;
    plot.binHz = run.binHz;
    plot.bottom = bottom;
    plot.top = top;
    // A failure here returns before main reaches its commits, so the CSV already filled is not
    // committed either.
    if (!drawSpectrumPng(plot, png.file())) return fail(png.path(), "cannot be written");
    return 0;
}

// Works while the input is read: the analysis hands over block after block, and the callback
// passes them to the plot and the CSV. As in runSpectrum, committing the outputs is left to main.
int runSpectrogram(Run& run, SampleSource& source, SafeOutput& png, SafeOutput* csv, RunNotes& notes) {
    const Options& options = run.options;
    const BlockLayout& layout = run.layout;
    const int streams = source.outputs();
    // The scale is fixed at 0 dBFS downwards, because rows are turned into display values before
    // the loudest block is known.
    const double top = 0.0, bottom = -options.range;
    const int64_t expected = run.info.lengthKnown && run.info.frames >= layout.size
                                 ? 1 + (run.info.frames - layout.size) / layout.hop
                                 : 0;
    SpectrogramPlot plot(streams, layout.hop, layout.size, run.firstBin, run.lastBin);
    LevelDisplay display;
    display.bottom = static_cast<float>(bottom);
    display.range = static_cast<float>(options.range);
    // The plot decides which bins each pixel row covers, so the rows coming back from the analysis
    // match what addBlock expects. It therefore has to be built before display.
    display.rowFirstBin = plot.rowFirstBin();
    display.rowLastBin = plot.rowLastBin();
    // The raw levels are needed for the CSV alone; without one the callback returns before it
    // touches them.
    display.keepLevels = csv != nullptr;
    if (csv != nullptr) {
        fputs("time_s,frequency_hz", csv->file());
        for (int o = 0; o < streams; ++o)
            fprintf(csv->file(), streams == 1 ? ",level_dbfs" : ",level_dbfs_ch%d", source.channelOf(o));
        fputc('\n', csv->file());
    }
    std::vector<const float*> blockLevels(static_cast<size_t>(streams));
    ProgressBar progress(expected, layout.hop / run.info.rate, !options.quiet);
    const RunResult result = spectrogram(
        source, layout, run.threads, display, [&](int64_t done, int64_t) { progress.update(done); },
        [&](int64_t block, int output, const float* levels, const uint8_t* rows) {
            plot.addBlock(block, output, rows);
            if (csv == nullptr) return;
            blockLevels[output] = levels;
            // A CSV line holds the levels of every stream, so it waits for the last one. This
            // relies on the outputs of a block arriving in ascending order and on the earlier
            // level pointers staying valid until then.
            if (output != streams - 1) return;
            // The time of the block's centre: block 3 with hop 1024 and size 4096 at 48000 Hz is
            // (3072 + 2048) / 48000 = 0.10667 s. Converting to double first keeps the product out
            // of integer arithmetic.
            const double time = (static_cast<double>(block) * layout.hop + layout.size / 2.0) / run.info.rate;
            for (int k = run.firstBin; k <= run.lastBin; ++k) {
                fprintf(csv->file(), "%.5f,%.4f", time, k * run.binHz);
                for (int o = 0; o < streams; ++o) fprintf(csv->file(), ",%.4f", blockLevels[o][k]);
                fputc('\n', csv->file());
            }
        });
    progress.finish();
    if (!result.ok) return fail(run.subject, result.error);
    // The subtitle passed to plot.write below needs this count.
    run.frames = result.frames;
    noteReading(run, result, notes);
    if (!options.quiet)
        printf("\n%s of %.1f ms, %.1f ms apart\n", count(result.blocks, "block", "blocks").c_str(),
               1000.0 * result.windowLength / run.info.rate, 1000.0 * layout.hop / run.info.rate);
    const std::string title = run.name + " \xE2\x80\x94 spectrogram";
    if (!plot.write(png.file(), title, run.subtitle("Hann"), streams > 1 ? run.streams : std::vector<std::string>{},
                    run.fmin, run.fmax, bottom, top, result.frames, run.info.rate))
        return fail(png.path(), "cannot be written");
    return 0;
}

}  // namespace

// Settles options, source, bin range, outputs and threads in that order, each step using the ones
// before, and then runs one of the two analyses. The outputs are committed after it has succeeded.
int main(int argc, char** argv) {
    Run run;
    Options& options = run.options;
    const int parsed = parseOptions(argc, argv, options);
    // A negative value means carry on; zero or more is the exit status to end with.
    if (parsed >= 0) return parsed;
    // Installed before the outputs are opened, so a signal during the analysis finds the handler
    // in place.
    removeTemporaryFilesOnSignals();
    const bool demo = options.input.empty();
    run.subject = demo ? "demo" : options.input;

    std::unique_ptr<SampleSource> source;
    if (demo) {
        if (options.channel > 1) return fail("demo", "has no channel " + std::to_string(options.channel));
        source = demoSignal(1 << options.order);
        run.name = "built-in two-tone signal";
    } else {
        std::string reason;
        source = openAudioFile(options.input, options.channel, reason);
        if (!source) return fail(options.input, reason);
        run.name = baseName(options.input);
    }
    run.info = source->info();
    RunNotes notes(run.subject);
    for (int o = 0; o < source->outputs(); ++o) {
        const int channel = source->channelOf(o);
        // Channel numbers start at 1 here; 0 stands for the mix.
        run.streams.push_back(channel == 0 ? "mix" : "channel " + std::to_string(channel));
    }
    run.channels = count(run.info.channels, "channel", "channels");
    // The count is the file's own, even when one channel is analysed: a stereo file opened for its
    // second channel reads "2 channels (channel 2)".
    if (run.info.channels > 1)
        run.channels += source->outputs() > 1   ? " (each on its own)"
                        : source->channelOf(0) ? " (channel " + std::to_string(source->channelOf(0)) + ")"
                                               : " (mix)";
    if (options.channel == kEachChannel && run.info.channels > kMostChannelsShown)
        notes.note(std::to_string(run.info.channels) + " channels, more than the " +
                   std::to_string(kMostChannelsShown) + " shown one by one: their mix is analysed "
                   "(--channel N for one of them)");

    // Frequencies shown, as whole bins.
    run.layout = blockLayout(options.order, effectiveHop(options));
    const double nyquist = run.info.rate / 2.0;
    run.binHz = run.info.rate / run.layout.size;
    run.fmin = options.fmin;
    // A negative fmax means that none was given.
    run.fmax = options.fmax < 0.0 ? nyquist : options.fmax;
    if (run.fmax > nyquist)
        return fail(run.subject, formatted("--fmax %g Hz is above its Nyquist frequency of %g Hz", run.fmax, nyquist));
    // Checked after the default is filled in, so an fmin at or above the Nyquist frequency is
    // caught as well.
    if (run.fmin >= run.fmax)
        return fail(run.subject, formatted("--fmin %g Hz is not below %g Hz", run.fmin, run.fmax));
    // Rounds up to the first bin centre inside the range: 20 Hz at 11.71875 Hz per bin is 1.71, so
    // bin 2. The small tolerance keeps a limit that lies exactly on a bin from losing it to
    // rounding error.
    run.firstBin = static_cast<int>(ceil(run.fmin / run.binHz - 1e-9));
    run.lastBin = std::min(run.layout.bins - 1, static_cast<int>(floor(run.fmax / run.binHz + 1e-9)));
    // Happens when the range falls between two centres: 12 to 20 Hz at 11.71875 Hz per bin gives
    // first bin 2 and last bin 1.
    if (run.firstBin > run.lastBin)
        return fail(run.subject, formatted("no FFT bin lies between %g and %g Hz (widen the range or raise --order)",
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
    // Both live until main returns, so each early return below leaves with the outputs
    // uncommitted.
    SafeOutput png, csv;
    std::string reason;
    if (!png.open(pngPath, reason)) return fail(pngPath, reason);
    if (!options.csv.empty() && !csv.open(options.csv, reason)) return fail(options.csv, reason);

    // The limit of 64 applies to the automatic choice; a number given by the user is taken as it
    // is.
    run.threads = options.threads > 0 ? options.threads : std::clamp(processorsAvailable(), 1, 64);
    // No more workers than groups of blocks to give them.
    if (run.info.lengthKnown)
        run.threads = static_cast<int>(std::min<int64_t>(run.threads, groupCount(run.layout, run.info.frames)));
    if (!options.quiet) {
        if (demo) printLibrary();
        const std::string length =
            run.info.lengthKnown ? durationText(static_cast<double>(run.info.frames) / run.info.rate) + " (" +
                                       count(run.info.frames, "frame", "frames") + ")"
                                 : "length not given";
        printf("%s: %s%s%g Hz, %s, %s\n", run.name.c_str(), demo ? "" : run.info.format.c_str(), demo ? "" : "; ",
               run.info.rate, run.channels.c_str(), length.c_str());
        printf("%s: Hann window, FFT %d (order %d), hop %d, %.2f Hz per bin, %d thread%s\n",
               options.mode == Mode::Spectrum ? "spectrum (Welch average)" : "spectrogram", run.layout.size,
               run.layout.order, run.layout.hop, run.binHz, run.threads, run.threads == 1 ? "" : "s");
        // Pushes the heading out before the analysis starts; when stdout is a pipe or a file it
        // would otherwise wait in the buffer behind what goes to stderr.
        fflush(stdout);
    }

    // A null csv pointer tells the run functions that no CSV was asked for.
    const int status = options.mode == Mode::Spectrum
                           ? runSpectrum(run, *source, png, options.csv.empty() ? nullptr : &csv, notes)
                           : runSpectrogram(run, *source, png, options.csv.empty() ? nullptr : &csv, notes);
    if (status != 0) return status;
    // The PNG is committed first, so when the CSV commit fails the PNG has already been committed.
    // The line naming the written files is printed after both have succeeded.
    if (!png.commit(reason)) return fail(pngPath, reason);
    if (!options.csv.empty() && !csv.commit(reason)) return fail(options.csv, reason);
    if (!options.quiet) {
        notes.printSummary();
        printf("wrote %s", pngPath.c_str());
        if (!options.csv.empty()) printf(" and %s", options.csv.c_str());
        printf("\n");
    }
    return 0;
}
