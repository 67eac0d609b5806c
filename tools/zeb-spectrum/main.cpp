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
//
// main wires the stages for each input: input/ opens it and fixes the
// blocks and bins, output/ plans and opens the files, analysis/ runs the
// core's Welch average or spectrogram and hands the levels to output/ (the
// report, the CSV, the .npy) and drawing/ (the plot).
#include <sched.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "open_input.h"
#include "options.h"
#include "output_files.h"
#include "output_plan.h"
#include "run.h"
#include "run_notes.h"
#include "run_report.h"
#include "safe_output.h"
#include "spectrogram_job.h"
#include "spectrum_job.h"
#include "spectrum_plot.h"

namespace {

// The processors this process may run on (taskset, cgroups' cpusets).
int processorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    // hardware_concurrency may return 0 when the number is not known, hence the lower limit of 1.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// The worker threads: as asked, or one per processor, but no more than
// groups of blocks to give them.
int workerThreads(const Run& run) {
    int threads = run.options.threads > 0 ? run.options.threads : std::clamp(processorsAvailable(), 1, 64);
    if (run.info.lengthKnown)
        threads = static_cast<int>(std::min<int64_t>(threads, groupCount(run.layout, run.info.frames)));
    return threads;
}

int analyse(const Options& options, const std::string& input, SpectrumPlot* overlay) {
    const auto began = std::chrono::steady_clock::now();
    Run run;
    RunNotes notes(inputSubject(input));
    std::unique_ptr<SampleSource> source;
    if (const int status = openInput(options, input, run, source, notes)) return status;
    OutputFiles files;
    if (const int status = openOutputs(run, source->outputs(), files)) return status;
    warnLargeOutputs(run, source->outputs(), notes);
    run.threads = workerThreads(run);
    if (!options.quiet) printRunHeader(run);
    const int status = options.mode == Mode::Spectrum ? runSpectrum(run, *source, files, notes, overlay)
                                                      : runSpectrogram(run, *source, files, notes);
    if (status != 0) return status;
    if (const int committed = commitOutputs(run, files)) return committed;
    if (!options.quiet) printWritten(run, notes);
    if (options.verbose && !options.quiet) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        fprintf(run.report, "%s analysed in %.3f s, %.0f times real time\n",
                count(run.frames, "frame", "frames").c_str(), seconds,
                run.frames / run.info.rate / std::max(seconds, 1e-9));
    }
    return 0;
}

// Where --overlay's plot goes: -o, or NAME-overlay.png beside the first input.
std::string overlayPath(const Options& options) {
    if (!options.output.empty()) return options.output;
    const std::string& first = options.inputs.empty() ? std::string() : options.inputs[0];
    if (first.empty()) return "zeb-spectrum-overlay.png";
    return (first == "-" ? std::string("stdin") : withoutExtension(first)) + "-overlay.png";
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const int parsed = parseOptions(argc, argv, options);
    if (parsed >= 0) return parsed;
    removeTemporaryFilesOnSignals();
    // Every output of the run is worked out before any input is read.
    if (!options.inputs.empty()) {
        const std::string collision = collisionBetweenInputs(options);
        if (!collision.empty()) {
            fprintf(stderr, "zeb-spectrum: %s\n", collision.c_str());
            return 2;
        }
    }
    SpectrumPlot overlay;
    SpectrumPlot* gather = options.overlay ? &overlay : nullptr;
    FILE* report = options.csv == "-" || options.output == "-" ? stderr : stdout;
    int worst = 0;
    if (options.inputs.empty()) {
        worst = analyse(options, "", gather);
    } else {
        for (size_t i = 0; i < options.inputs.size(); ++i) {
            if (i > 0 && !options.quiet) fprintf(report, "\n");
            worst = std::max(worst, analyse(options, options.inputs[i], gather));
        }
    }
    if (gather != nullptr && !overlay.curves.empty()) {
        const std::string path = overlayPath(options);
        if (const int status = drawOverlay(options, overlay, path)) return std::max(worst, status);
        if (!options.quiet)
            fprintf(report, "\nwrote %s (%s)\n", path == "-" ? "the plot to standard output" : path.c_str(),
                    count(static_cast<int64_t>(overlay.curves.size()), "curve", "curves").c_str());
    }
    return worst;
}
