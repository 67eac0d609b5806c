/*
 * Runs a source through the spectrogram analysis and feeds each block to up to three outputs: the
 * plot, the CSV and the .npy. The level range is settled first, because the codes are made during
 * the analysis and cannot be rescaled later. The analysis then calls back once per block and
 * stream; the plot takes the codes at once, while the levels gather in a shared buffer until the
 * block's last stream is in. The notes, the summary and the plot itself follow when the run has
 * succeeded.
 */
#include "spectrogram_job.h"

#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "csv_tables.h"
#include "progress.h"
#include "spectrogram_plot.h"
#include "windows/window_table.h"

int runSpectrogram(Run& run, SampleSource& source, OutputFiles& files, RunNotes& notes) {
    SafeOutput& plotFile = files.plot;
    FILE* csv = files.csv;
    NpyWriter* npy = run.outputs.npy.empty() ? nullptr : &files.npy;
    const Options& options = run.options;
    const BlockLayout& layout = run.layout;
    const int streams = source.outputs();
    // The density's offset depends on the window's sums: a full block's, or
    // the frames' of a file shorter than one block.
    DensityOffset offset;
    // The analysis reports its window only at the end, but the density's offset is needed before
    // it starts, so the length is predicted here. A stream of unknown length is taken to fill a
    // block; the check after the run warns if it did not.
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
    // With a density offset of -17.3 dB the top is ceil(-1.73) * 10 = -10; a range of 120 puts the
    // bottom at -130, which is -112.7 in the dBFS that the codes are made from.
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
    // The plot decides which bins share a row, so it has to be built before the display settings.
    display.rowFirstBin = plot.rowFirstBin();
    display.rowLastBin = plot.rowLastBin();
    display.keepLevels = csv != nullptr || npy != nullptr;
    if (csv != nullptr) writeSpectrogramCsvHeader(csv, run, streams);
    const int shown = run.lastBin - run.firstBin + 1;
    // One block's shown bins for every stream, stream after stream; each block overwrites the one
    // before.
    std::vector<float> scaled(static_cast<size_t>(shown) * streams);
    // The callback cannot stop the run, so a failed row is remembered here, stays remembered when
    // later rows succeed, and is reported after the run.
    bool written = true;
    ProgressBar progress(run.info.lengthKnown ? run.info.frames : 0, 1.0 / run.info.rate, !options.quiet);
    const RunResult result = spectrogram(
        source, layout, run.threads, display, [&](int64_t, int64_t frames) { progress.update(frames); },
        [&](int64_t block, int output, const float* levels, const uint8_t* rows) {
            plot.addBlock(block, output, rows);
            if (csv == nullptr && npy == nullptr) return;
            float* row = scaled.data() + static_cast<size_t>(output) * shown;
            // lastBin is inclusive, hence the + 1. The copy is needed because toScale works in
            // place and the levels are const.
            std::copy(levels + run.firstBin, levels + run.lastBin + 1, row);
            toScale(run, offset, row, run.firstBin, shown);
            // Relies on a block's streams arriving in order, the last one closing the block.
            if (output != streams - 1) return;
            // Every stream's row of this block is in: time, then channel, then frequency.
            for (int o = 0; o < streams && npy != nullptr; ++o)
                written = npy->addRow(scaled.data() + static_cast<size_t>(o) * shown) && written;
            if (csv != nullptr) writeSpectrogramCsvRows(csv, run, block, scaled.data(), streams);
        });
    progress.finish();
    if (!result.ok) return fail(run.subject, result.error);
    if (!written) return fail(run.outputs.npy, files.npyFile.failure());
    run.frames = result.frames;
    run.blocks = result.blocks;
    noteReading(run, result, notes);
    if (run.density && result.windowLength != windowLength)
        notes.warn("the stream held fewer frames than one block: its densities are those of a " +
                   std::to_string(windowLength) + "-point window, not of its own " +
                   std::to_string(result.windowLength) + " points");
    // A single block has no spacing to report.
    if (!options.quiet && result.blocks == 1)
        fprintf(run.report, "\n1 block of %.1f ms\n", 1000.0 * result.windowLength / run.info.rate);
    else if (!options.quiet)
        fprintf(run.report, "\n%s of %.1f ms, %.1f ms apart\n", count(result.blocks, "block", "blocks").c_str(),
                1000.0 * result.windowLength / run.info.rate, 1000.0 * layout.hop / run.info.rate);
    const std::string title = !options.title.empty() ? options.title : run.name + " \xE2\x80\x94 spectrogram";
    if (!plot.write(run.outputs.format, plotFile.file(), title, run.subtitle(run.density ? "density" : "amplitude"),
                    streams > 1 ? run.streams : std::vector<std::string>{}, bottom, top,
                    levelShortUnit(run.density), result.frames, run.info.rate, run.start))
        return fail(plotFile.path(), plotFile.failure());
    return 0;
}
