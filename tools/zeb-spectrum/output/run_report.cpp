/*
 * Prints the lines that introduce a run to run.report: the library where wanted, the input, the
 * part analysed and the settings. printRunHeader reads everything from the finished Run and
 * changes nothing, so it must come after the layout, the channels and the thread count are
 * settled.
 */
#include "run_report.h"

#include <HalvoZEB.h>

#include <memory>

#include "windows/window_table.h"

namespace {

const char* tierOf(const std::string& libraryName) {
    if (libraryName == "zebgnl.lib") return "tier 0 (x87)";
    if (libraryName == "zebs1l.lib") return "tier 4 (SSE)";
    if (libraryName == "zebs2l.lib") return "tier 5 (SSE2)";
    return "an unknown tier";
}

// Without tier the last two strings are empty and the line ends after the version text.
void printLibrary(FILE* out, bool tier) {
    const LibVersion* version = zebGetLibVersion();
    fprintf(out, "HalvoZEB %d.%d (%s, %s)%s%s\n", version->majorVersion, version->minorVersion, version->libraryName,
            version->internalVersionText, tier ? ", bound " : "", tier ? tierOf(version->libraryName) : "");
}

// The window's figures that the levels and the resolution follow from.
void printWindow(const Run& run) {
    const std::unique_ptr<Window> window = makeWindow(run.options.window, run.layout.size);
    // Without a window there are no figures; the line is left out and the header goes on.
    if (!window) return;
    const double n = window->length();
    // Noise bandwidth in bins, n * sum(w^2) / sum(w)^2: a rectangular window gives 1, and a Hann
    // window, with sums of 3n/8 and n/2, gives 1.5.
    const double enbw = n * window->squareSum() / (window->sum() * window->sum());
    fprintf(run.report,
            "window: coherent gain %.4f, noise bandwidth %.3f bins (%.2f Hz), main lobe %.2f bins (%.1f Hz) "
            "from its centre to its first zero\n",
            window->sum() / n, enbw, enbw * run.binHz, window->mainLobeBins(), window->mainLobeBins() * run.binHz);
}

}  // namespace

void printRunHeader(const Run& run) {
    const Options& options = run.options;
    const bool demo = run.input.empty();
    // The demo shows the library even when not verbose, but the bound tier only when verbose.
    if (demo || options.verbose) printLibrary(run.report, options.verbose);
    // The file's own length; --start and --duration narrow what is analysed.
    const std::string length =
        run.info.lengthKnown ? durationText(static_cast<double>(run.fileFrames) / run.info.rate) +
                                   (run.info.lengthEstimated ? " (about " : " (") +
                                   count(run.fileFrames, "frame", "frames") + ")"
                             : "length not given";
    fprintf(run.report, "%s: %s%s%g Hz, %s, %s\n", run.name.c_str(), demo ? "" : run.info.format.c_str(),
            demo ? "" : "; ", run.info.rate, run.channelText.c_str(), length.c_str());
    // run.info.frames counts the frames analysed, unlike run.fileFrames above: from 2 s on, 144000
    // frames at 48000 Hz end at 5 s.
    if (run.ranged)
        fprintf(run.report, "analysed from %.3f s to %.3f s (%s)\n", run.start,
                run.start + run.info.frames / run.info.rate, durationText(run.info.frames / run.info.rate).c_str());
    fprintf(run.report, "%s: %s window, FFT %d (order %d), hop %d, %.2f Hz per bin, %d thread%s\n",
            options.mode == Mode::Spectrum ? "spectrum (Welch average)" : "spectrogram",
            options.window.displayName().c_str(), run.layout.size, run.layout.order, run.layout.hop, run.binHz,
            run.threads, run.threads == 1 ? "" : "s");
    if (options.verbose) printWindow(run);
    // Brings the header out before the analysis, which may take long, instead of leaving it in the
    // buffer.
    fflush(run.report);
}
