#include "output_files.h"

#include <errno.h>
#include <unistd.h>

#include "spectrogram_axes.h"

namespace {

// The output names of one input, checked against each other, the input and
// what exists already. 0 when they may be written, else the exit status.
int planOutputs(Run& run) {
    const Options& options = run.options;
    const bool demo = run.input.empty();
    const std::string stem = demo ? "zeb-spectrum" : run.input == "-" ? "stdin" : withoutExtension(run.input);
    Outputs& out = run.outputs;
    const char* suffix = options.mode == Mode::Spectrum ? "spectrum" : "spectrogram";
    // --overlay draws every input's curve on one plot, written after the last.
    out.plot = options.overlay             ? std::string()
               : !options.output.empty() ? expandName(options.output, stem)
               : demo                    ? std::string("zeb-spectrum.png")
                                         : stem + "-" + suffix + ".png";
    if (out.plot == "-")
        out.format = ImageFormat::Png;
    else if (!out.plot.empty() && !imageFormatOf(out.plot, out.format))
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
    std::vector<Target> targets;
    if (!out.plot.empty() && out.plot != "-") targets.push_back({&out.plot, plotKind});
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
                return fail(path, *targets[j].path == out.plot ? "is also the plot's output" : "is named for two outputs");
        const std::string refusal = outputRefusal(path, fileInput, targets[i].kind);
        if (!refusal.empty()) return fail(path, refusal);
    }
    return 0;
}

}  // namespace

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
        if (run.options.output.empty() && (error == EACCES || error == EROFS || error == EPERM))
            reason += "; name a plot elsewhere with -o FILE";
        return fail(out.plot, reason);
    }
    if (out.csv == "-") {
        files.csv = stdout;
    } else if (!out.csv.empty()) {
        if (!files.csvFile.open(out.csv, reason)) return fail(out.csv, reason);
        files.csv = files.csvFile.file();
    }
    if (!out.npy.empty()) {
        if (!files.npyFile.open(out.npy, reason)) return fail(out.npy, reason);
        if (!files.axesFile.open(out.axes, reason)) return fail(out.axes, reason);
        if (!files.npy.begin(files.npyFile.file(), run.lastBin - run.firstBin + 1, streams,
                             run.options.mode == Mode::Spectrogram))
            return fail(out.npy, "cannot be written");
    }
    return 0;
}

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
        axes.rows = run.options.mode == Mode::Spectrogram ? files.npy.rows() : run.blocks;
        axes.averaged = run.options.mode == Mode::Spectrum;
        axes.average = averageName(run.options.average);
        axes.firstTime = run.start + run.layout.size / 2.0 / run.info.rate;
        axes.timeStep = run.layout.hop / run.info.rate;
        axes.columns = run.lastBin - run.firstBin + 1;
        axes.firstBin = run.firstBin;
        axes.binHz = run.binHz;
        if (!files.npy.finish()) return fail(out.npy, "cannot be written");
        if (!writeAxes(files.axesFile.file(), axes)) return fail(out.axes, "cannot be written");
    }
    if (!out.plot.empty() && !files.plot.commit(reason)) return fail(out.plot == "-" ? "standard output" : out.plot, reason);
    if (files.csv == stdout && fflush(stdout) != 0) return fail("standard output", "cannot be written");
    if (files.csv != nullptr && files.csv != stdout && !files.csvFile.commit(reason)) return fail(out.csv, reason);
    if (!out.npy.empty() && (!files.npyFile.commit(reason) || !files.axesFile.commit(reason))) return fail(out.npy, reason);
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
    for (size_t i = 1; i < written.size(); ++i) text += (i + 1 == written.size() ? " and " : ", ") + written[i];
    fprintf(run.report, "%s\n", text.c_str());
}
