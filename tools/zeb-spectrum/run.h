// One input's run as the stages see it: the options, what was opened, the
// block layout and the bins shown, the files it writes, and the texts the
// stages share. input/open_input fills in the input's part, output/
// output_files the outputs', the analysis stage the frames read.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "audio/sample_source.h"
#include "levels/level_scale.h"
#include "options.h"
#include "output_plan.h"
#include "plot_canvas.h"
#include "run_notes.h"
#include "silence_watch.h"

// One line on stderr naming the subject; returns the exit status 2.
int fail(const std::string& subject, const std::string& reason);
std::string formatted(const char* format, double a, double b = 0.0, double c = 0.0);
// "mean", "median", "max".
const char* averageName(Average average);
// A level with the given decimals, never "-0.0".
std::string levelText(double level, int decimals);
// "1 block", "3 blocks".
std::string count(int64_t n, const char* one, const char* many);
// 2.50 s, 4:05, 1:00:00.
std::string durationText(double seconds);
// 0:30, 14:00, 1:00:00: whole seconds as minutes:seconds.
std::string clockText(double seconds);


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
    int64_t blocks = 0;                // analysed
    // The file's own length, before --start and --duration narrowed it.
    int64_t fileFrames = 0;
    Outputs outputs;
    const SilenceWatch* silence = nullptr;  // the input's, once opened

    std::string subtitle(const std::string& what) const {
        const double end = start + frames / info.rate;
        // A part late in a file in minutes and seconds, as its time axis.
        std::string span = !ranged      ? durationText(static_cast<double>(frames) / info.rate)
                           : end < 60.0 ? formatted("%.2f\xE2\x80\x93%.2f s", start, end)
                                        : clockText(start) + "\xE2\x80\x93" + clockText(end);
        return formatted("%g Hz", info.rate) + " \xC2\xB7 " + channelText + " \xC2\xB7 " + span + " \xC2\xB7 FFT " +
               std::to_string(layout.size) + " \xC2\xB7 hop " + std::to_string(layout.hop) + " \xC2\xB7 " +
               options.window.displayName() + " \xC2\xB7 " + what;
    }
};

// dBFS to density (dB re 1 FS^2/Hz) in place, for bins first.. of count;
// nothing for amplitude.
void toScale(const Run& run, const DensityOffset& offset, float* levels, int first, int count);
DensityOffset densityOf(const Run& run, const RunResult& result);
// What reading found that the numbers depend on.
void noteReading(const Run& run, const RunResult& result, RunNotes& notes);
// A level column's name in the CSV, per stream when there are several.
std::string levelColumn(const Run& run, int stream);
// The blocks the source's length promises (0 when it gives none), for the
// progress bar.
int64_t expectedBlocks(const Run& run);
