#include "run_report.h"

#include <HalvoZEB.h>

namespace {

void printLibrary(FILE* out) {
    const LibVersion* version = zebGetLibVersion();
    fprintf(out, "HalvoZEB %d.%d (%s, %s)\n", version->majorVersion, version->minorVersion, version->libraryName,
            version->internalVersionText);
}

}  // namespace

void printRunHeader(const Run& run) {
    const Options& options = run.options;
    const bool demo = run.input.empty();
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
