/*
 * Takes a run's output files from names to finished files. openOutputs plans the names and opens a
 * stream for each output, warnLargeOutputs estimates the sizes, commitOutputs completes the .npy
 * and its axes and moves the files into place, and printWritten tells what was written. The calls
 * share run.outputs, which openOutputs fills, and the OutputFiles, whose streams must stay open
 * from openOutputs until commitOutputs.
 */
#include "output_files.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output_plan.h"
#include "output_size.h"
#include "spectrogram_axes.h"

namespace {

// The output names of one input, checked against each other, the input and
// what exists already. 0 when they may be written, else the exit status.
int planOutputs(Run& run) {
    // checkedOutputs fills run.outputs as well as returning the message, which is why run is not
    // const here.
    const std::string refusal = checkedOutputs(run.options, run.input, run.outputs);
    if (refusal.empty()) return 0;
    fprintf(stderr, "zeb-spectrum: %s\n", refusal.c_str());
    return 2;
}

}  // namespace

// The names are checked before any file is opened, so a refused name leaves no temporary file
// behind. When a later open fails, the files already opened stay in files, and their destructors
// remove them.
int openOutputs(Run& run, int streams, OutputFiles& files) {
    const int planned = planOutputs(run);
    if (planned != 0) return planned;
    const Outputs& out = run.outputs;
    std::string reason;
    if (out.plot == "-") {
        if (isatty(STDOUT_FILENO)) return fail("-o -", "standard output is a terminal; send it to a file or a pipe");
        files.plot.openStandardOutput();
    } else if (!out.plot.empty() && !files.plot.open(out.plot, reason)) {
        // A plot named after an input in a folder one may not write to.
        const int error = errno;
        // The hint is only for a name derived from the input; with -o the folder was the user's
        // own choice.
        if (run.options.output.empty() && (error == EACCES || error == EROFS || error == EPERM))
            reason += "; name a plot elsewhere with -o FILE";
        return fail(out.plot, reason);
    }
    if (out.csv == "-") {
        // Standard output has no SafeOutput of its own here, so commitOutputs flushes it directly.
        files.csv = stdout;
    } else if (!out.csv.empty()) {
        if (!files.csvFile.open(out.csv, reason)) return fail(out.csv, reason);
        files.csv = files.csvFile.file();
    }
    if (!out.npy.empty()) {
        if (!files.npyFile.open(out.npy, reason)) return fail(out.npy, reason);
        if (!files.axesFile.open(out.axes, reason)) return fail(out.axes, reason);
        // Both end bins are included: bins 3 to 10 make 8 columns.
        if (!files.npy.begin(files.npyFile.file(), run.lastBin - run.firstBin + 1, streams,
                             run.options.mode == Mode::Spectrogram))
            return fail(out.npy, files.npyFile.failure());
    }
    return 0;
}

void warnLargeOutputs(const Run& run, int streams, RunNotes& notes) {
    const Outputs& out = run.outputs;
    if (run.options.mode != Mode::Spectrogram || (out.csv.empty() && out.npy.empty())) return;
    SpectrogramShape shape;
    shape.blocks = expectedBlocks(run);
    // A block's time is that of its centre, half its length after its start: 4096 frames at 48000
    // Hz put the first one 0.0427 s after run.start. commitOutputs gives the axes the same times.
    shape.firstTime = run.start + run.layout.size / 2.0 / run.info.rate;
    shape.timeStep = run.layout.hop / run.info.rate;
    shape.firstBin = run.firstBin;
    shape.lastBin = run.lastBin;
    shape.binHz = run.binHz;
    shape.streams = streams;
    struct stat input {};
    // 0 stands for a size that is not known: the demo, standard input or a failed stat. The
    // message then leaves the input's size out.
    const int64_t inputBytes =
        !run.input.empty() && run.input != "-" && stat(run.input.c_str(), &input) == 0 ? input.st_size : 0;
    const auto check = [&](const std::string& name, int64_t bytes) {
        // Both limits must be passed. From a 1 GB input, a 3 GB output is not mentioned and a 5 GB
        // one is; with inputBytes 0 only the first limit counts.
        if (bytes <= kLargeOutputBytes || bytes <= 4 * inputBytes) return;
        notes.warn((name == "-" ? std::string("the CSV on standard output") : name) + " will take about " +
                   decimalSize(bytes) +
                   (inputBytes > 0 ? ", from an input of " + decimalSize(inputBytes) : std::string()) + " (" +
                   count(shape.blocks, "block", "blocks") + " of " +
                   count(run.lastBin - run.firstBin + 1, "bin", "bins") +
                   "); a larger --hop, a lower --order or a narrower --fmin/--fmax makes it smaller");
    };
    if (!out.csv.empty()) check(out.csv, spectrogramCsvBytes(shape));
    if (!out.npy.empty()) check(out.npy, spectrogramNpyBytes(shape));
}

// The .npy and its axes are completed before the first commit, so a failure there leaves the
// targets as they were. After that each file replaces its target in turn, the plot first.
int commitOutputs(const Run& run, OutputFiles& files) {
    const Outputs& out = run.outputs;
    std::string reason;
    if (!out.npy.empty()) {
        SpectrogramAxes axes;
        axes.input = run.input;
        axes.channels = run.channels;
        axes.rate = run.info.rate;
        axes.fftSize = run.layout.size;
        axes.hop = run.layout.hop;
        axes.window = run.options.window.name();
        axes.scale = run.density ? "density" : "amplitude";
        axes.unit = levelUnit(run.density);
        // An averaged .npy has one row per channel and no time rows, so the number of blocks comes
        // from the run instead of the writer.
        axes.rows = run.options.mode == Mode::Spectrogram ? files.npy.rows() : run.blocks;
        axes.averaged = run.options.mode == Mode::Spectrum;
        axes.average = averageName(run.options.average);
        axes.firstTime = run.start + run.layout.size / 2.0 / run.info.rate;
        axes.timeStep = run.layout.hop / run.info.rate;
        axes.columns = run.lastBin - run.firstBin + 1;
        axes.firstBin = run.firstBin;
        axes.binHz = run.binHz;
        if (!files.npy.finish()) return fail(out.npy, files.npyFile.failure());
        if (!writeAxes(files.axesFile.file(), axes)) return fail(out.axes, files.axesFile.failure());
    }
    if (!out.plot.empty() && !files.plot.commit(reason))
        return fail(out.plot == "-" ? "standard output" : out.plot, reason);
    // Flushed here so that a full disk or a closed pipe is reported instead of being lost at exit.
    if (files.csv == stdout && fflush(stdout) != 0)
        return fail("standard output", std::string("cannot be written: ") + strerror(errno));
    if (files.csv != nullptr && files.csv != stdout && !files.csvFile.commit(reason)) return fail(out.csv, reason);
    if (!out.npy.empty() && !files.npyFile.commit(reason)) return fail(out.npy, reason);
    if (!out.npy.empty() && !files.axesFile.commit(reason)) return fail(out.axes, reason);
    return 0;
}

void printWritten(const Run& run, const RunNotes& notes) {
    const Outputs& out = run.outputs;
    notes.printSummary(run.report);
    std::vector<std::string> written;
    if (!out.plot.empty()) written.push_back(out.plot == "-" ? "the plot to standard output" : out.plot);
    if (!out.csv.empty()) written.push_back(out.csv == "-" ? "the CSV to standard output" : out.csv);
    if (!out.npy.empty()) {
        written.push_back(out.npy);
        written.push_back(out.axes);
    }
    if (written.empty()) return;
    std::string text = "wrote " + written[0];
    // The last name is joined with "and", those between with commas: "wrote a.png, a.csv and
    // a.npy".
    for (size_t i = 1; i < written.size(); ++i) text += (i + 1 == written.size() ? " and " : ", ") + written[i];
    fprintf(run.report, "%s\n", text.c_str());
}
