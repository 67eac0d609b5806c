/*
 * Builds the texts and numbers that an input's run shares between its stages: level, count and
 * time strings, the CSV column name, the expected block count, and the remarks made once reading
 * is over. noteReading does most of the work: it compares what the run was promised with what the
 * result holds and sends each finding to the notes as a warning or a plain note. It should be
 * called after reading, since it relies on the final frame count and the damage gathered per
 * stream. The density functions work as a pair, one deriving the offset and the other applying it
 * to levels in place.
 */
#include "run.h"

#include <math.h>
#include <string.h>

#include <algorithm>

int fail(const std::string& subject, const std::string& reason) {
    fprintf(stderr, "zeb-spectrum: %s: %s\n", subject.c_str(), reason.c_str());
    return 2;
}

// The three numbers are passed on whatever the format uses, since printf ignores surplus
// arguments. A format may therefore hold up to three conversions, and they must be floating-point
// ones. Text past 159 characters is cut.
std::string formatted(const char* format, double a, double b, double c) {
    char text[160];
    snprintf(text, sizeof text, format, a, b, c);
    return text;
}

const char* averageName(Average average) {
    switch (average) {
        case Average::Mean: return "mean";
        case Average::Median: return "median";
        case Average::Max: return "max";
    }
    // Reached only by a value outside the enumeration. With no default in the switch, a compiler
    // can warn when a new Average is left out.
    return "mean";
}

std::string levelText(double level, int decimals) {
    char text[64];
    // With one decimal, -0.04 prints as "-0.0". Only zeros and a point follow the sign, so the
    // text moves one place left; the strlen(text) bytes moved include the terminator.
    snprintf(text, sizeof text, "%.*f", decimals, level);
    // A level that rounds to zero from below reads 0, not -0.0.
    if (text[0] == '-' && strspn(text + 1, "0.") == strlen(text + 1)) memmove(text, text + 1, strlen(text));
    return text;
}

std::string count(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string durationText(double seconds) {
    if (seconds < 60.0) return formatted("%.2f s", seconds);
    return clockText(seconds);
}

std::string clockText(double seconds) {
    // Rounding comes before the choice of form, so 3599.6 s becomes 3600 and reads 1:00:00, not
    // 60:00.
    const long whole = lround(seconds);
    char text[64];
    if (whole < 3600)
        snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    else
        snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

void toScale(const Run& run, const DensityOffset& offset, float* levels, int first, int count) {
    if (run.density) toDensity(offset, levels, first, count, run.layout.bins);
}

// For amplitude the offset stays at its default, which toScale then never applies.
DensityOffset densityOf(const Run& run, const RunResult& result) {
    if (!run.density) return {};
    WindowSums sums;
    sums.sum = result.window->sum();
    sums.squareSum = result.window->squareSum();
    sums.size = result.window->length();
    return densityOffset(sums, run.info.rate);
}

void noteReading(const Run& run, const RunResult& result, RunNotes& notes) {
    // The three passes over the damage group the warnings by kind, not by stream. Index o must
    // mean the same stream in result.damage and run.streams.
    for (size_t o = 0; o < result.damage.size(); ++o) {
        const Damage& damage = result.damage[o];
        if (damage.count == 0) continue;
        const std::string where = run.streams.size() > 1 ? " of " + run.streams[o] : "";
        notes.warn(count(damage.count, "sample", "samples") + where +
                   " not finite (NaN or infinity), the first at frame " + std::to_string(damage.firstFrame) +
                   formatted(" (%.4f s); read as 0, so only the blocks that hold them change",
                             damage.firstFrame / run.info.rate));
    }
    for (size_t o = 0; o < result.damage.size(); ++o) {
        const Damage& damage = result.damage[o];
        if (damage.overCount == 0 || run.info.computed) continue;
        const std::string where = run.streams.size() > 1 ? " of " + run.streams[o] : "";
        // A largest sample of 2.0 reads as +6.0 dBFS.
        notes.warn(count(damage.overCount, "sample", "samples") + where +
                   " beyond full scale (|x| > 1), the first at frame " + std::to_string(damage.overFirstFrame) +
                   formatted(" (%.4f s), the largest %+.1f dBFS; analysed as they are",
                             damage.overFirstFrame / run.info.rate, 20.0 * log10(damage.loudest)));
    }
    for (size_t o = 0; o < result.damage.size(); ++o) {
        const Damage& damage = result.damage[o];
        if (damage.clippedCount == 0) continue;
        const std::string where = run.streams.size() > 1 ? " of " + run.streams[o] : "";
        notes.warn(count(damage.clippedCount, "sample", "samples") + where + " at full scale in runs of " +
                   std::to_string(kClippedRun) + " or more, as clipping leaves them, the first at frame " +
                   std::to_string(damage.clippedFirstFrame) +
                   formatted(" (%.4f s); if clipped, the peaks spread into harmonics",
                             damage.clippedFirstFrame / run.info.rate));
    }
    if (!result.readError.empty())
        notes.warn("reading stopped after " + count(result.frames, "frame", "frames") +
                   formatted(" (%.2f s) on a ", result.frames / run.info.rate) + result.readError +
                   "; the frames before it were analysed");
    // With the larger of the two counts, falling short of either one is reported.
    const int64_t promised = std::max(run.info.frames, run.info.headerFrames);
    // An estimated length may miss in either direction and earns only a note. Otherwise only a
    // shortfall is reported, as a warning.
    if (run.info.lengthKnown && run.info.lengthEstimated && result.frames != promised && result.readError.empty())
        notes.note("the length of an MP3 stream is the decoder's estimate, and " + std::to_string(result.frames) +
                   " frames were decoded where it estimated " + std::to_string(promised) +
                   formatted(" (%.2f of %.2f s); all were analysed", result.frames / run.info.rate,
                             promised / run.info.rate));
    else if (run.info.lengthKnown && result.frames < promised)
        notes.warn("the data ends after " + std::to_string(result.frames) + " of the " + std::to_string(promised) +
                   (run.ranged ? " frames asked for" : " frames its header gives") +
                   formatted(" (%.2f of %.2f s); the frames present were analysed", result.frames / run.info.rate,
                             promised / run.info.rate));
    if (run.silence != nullptr && run.silence->allZero() && result.frames > 0)
        notes.note("all samples are zero (digital silence): every level lies at the floor of -200 dBFS");
    // A streamed input is tested first, so it gets one remark about its length and not two.
    if (run.info.streamed && result.frames != run.info.headerFrames)
        notes.note("read as it arrived, to its end: " + count(result.frames, "frame", "frames"));
    else if (!run.info.lengthKnown)
        notes.note("the file does not give its length; read to its end: " +
                   count(result.frames, "frame", "frames"));
    if (result.windowLength < run.layout.size)
        notes.note(count(result.frames, "frame", "frames") + ", fewer than the FFT size " +
                   std::to_string(run.layout.size) + ": one block, the window over the " +
                   std::to_string(result.windowLength) + " frames, zero-padded (as scipy.signal.welch with nperseg=" +
                   std::to_string(result.windowLength) + ", nfft=" + std::to_string(run.layout.size) + ")");
}

std::string levelColumn(const Run& run, int stream) {
    const std::string name = run.density ? "density_db_re_fs2_per_hz" : "level_dbfs";
    return run.streams.size() == 1 ? name : name + "_ch" + std::to_string(run.channels[stream]);
}

// Counts whole blocks only: 10000 frames with size 4096 and hop 2048 give 1 + 5904 / 2048 = 3.
// Input shorter than one block gives 0, as does an unknown length.
int64_t expectedBlocks(const Run& run) {
    return run.info.lengthKnown && run.info.frames >= run.layout.size
               ? 1 + (run.info.frames - run.layout.size) / run.layout.hop
               : 0;
}
