/*
 * Turns one input name and the parsed options into a sample source ready for reading and a Run
 * that describes it. openInput picks the source, records its channels, narrows it to the wanted
 * frames, then works out the bins to show from the sample rate and the block layout. A check that
 * fails returns at once with the result of fail, so later steps can rely on the earlier ones.
 * Wrapping the source in the silence watch comes last, after every seek and check.
 */
#include "open_input.h"

#include <math.h>

#include <algorithm>

#include "audio/audio_source.h"
#include "demo_signal.h"
#include "silence_watch.h"
#include "standard_input.h"

namespace {

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string inputSubject(const std::string& input) {
    return input.empty() ? "demo" : input == "-" ? "standard input" : input;
}

int openInput(const Options& options, const std::string& input, Run& run, std::unique_ptr<SampleSource>& source,
              RunNotes& notes) {
    // parseOptions refuses an empty INPUT name, so the empty string is free to mean the demo.
    const bool demo = input.empty();
    run.options = options;
    run.input = input;
    // The report moves to stderr when the CSV or the plot goes to standard output, where its text
    // would otherwise mix with that data.
    run.report = options.csv == "-" || options.output == "-" ? stderr : stdout;
    run.subject = inputSubject(input);

    std::string reason;
    if (demo) {
        if (options.channel > 1) return fail("demo", "has no channel " + std::to_string(options.channel));
        if (options.start > 0.0 || options.duration > 0.0)
            return fail("demo", "--start and --duration need an INPUT file");
        source = demoSignal(1 << options.order);
        run.name = "built-in two-tone signal";
    } else {
        source = input == "-" ? openStandardInput(options.channel, options.start > 0.0, options.stdinLimit, reason)
                              : openAudioFile(input, options.channel, reason);
        if (!source) return fail(run.subject, reason);
        run.name = input == "-" ? "standard input" : baseName(input);
    }
    run.info = source->info();
    // Taken before any narrowing, since run.info is read again below once a range is selected.
    run.fileFrames = run.info.frames;
    for (int o = 0; o < source->outputs(); ++o) {
        const int channel = source->channelOf(o);
        // Appended without clearing, so run must come in with empty channel and stream lists.
        run.channels.push_back(channel);
        run.streams.push_back(channel == 0 ? "mix" : "channel " + std::to_string(channel));
    }
    run.channelText = count(run.info.channels, "channel", "channels");
    if (run.info.channels > 1)
        run.channelText += source->outputs() > 1   ? " (each on its own)"
                           : source->channelOf(0) ? " (channel " + std::to_string(source->channelOf(0)) + ")"
                                                  : " (mix)";
    if (options.channel == kEachChannel && run.info.channels > kMostChannelsShown)
        notes.note(std::to_string(run.info.channels) + " channels, more than the " +
                   std::to_string(kMostChannelsShown) + " shown one by one: their mix is analysed "
                   "(--channel N for one of them)");

    // The part analysed, found by seeking.
    if (run.info.streamed && options.start == 0.0 && options.duration > 0.0) {
        // A stream from its start: no seek, and no more read than asked for.
        const int64_t wanted = std::max<int64_t>(1, llround(options.duration * run.info.rate));
        if (!source->selectFrames(0, wanted, wanted)) return fail(run.subject, "cannot be narrowed to --duration");
        run.info = source->info();
        run.ranged = true;
    } else if (options.start > 0.0 || options.duration > 0.0) {
        if (!run.info.lengthKnown) return fail(run.subject, "does not give its length; --start and --duration need one");
        const int64_t present = run.info.frames;
        const int64_t first = llround(options.start * run.info.rate);
        if (first >= present)
            return fail(run.subject, formatted("--start %.3f s is not before its end at %.3f s", options.start,
                                               present / run.info.rate));
        // With 480000 frames present, 960000 in headerFrames and --start 5 at 48 kHz, first is
        // 240000 and wanted 720000. The source is then told of 240000 frames it can deliver and
        // 720000 promised.
        const int64_t promisedEnd = std::max(present, run.info.headerFrames);
        const int64_t wanted = options.duration > 0.0 ? std::max<int64_t>(1, llround(options.duration * run.info.rate))
                                                      : promisedEnd - first;
        const int64_t frames = std::min(wanted, present - first);
        const int64_t promised = std::min(wanted, promisedEnd - first);
        if (!source->selectFrames(first, frames, promised)) return fail(run.subject, "cannot seek to --start");
        run.info = source->info();
        run.start = first / run.info.rate;
        run.ranged = true;
    }

    // Frequencies shown, as whole bins.
    run.layout = blockLayout(options.order, effectiveHop(options), options.window);
    const double nyquist = run.info.rate / 2.0;
    run.binHz = run.info.rate / run.layout.size;
    run.fmin = options.fmin;
    run.fmax = options.fmax < 0.0 ? nyquist : options.fmax;
    if (run.fmax > nyquist)
        return fail(run.subject, formatted("--fmax %g Hz is above its Nyquist frequency of %g Hz", run.fmax, nyquist));
    if (run.fmin >= run.fmax)
        return fail(run.subject, formatted("--fmin %g Hz is not below %g Hz", run.fmin, run.fmax));
    // Rounds inwards, so no bin outside the range is shown; the 1e-9 keeps a limit that falls on a
    // bin from losing it to rounding error. With 46.875 Hz bins, 440 to 1000 Hz gives bins 10 to
    // 21, while 100 to 130 Hz gives 3 and 2, which is refused below.
    run.firstBin = static_cast<int>(ceil(run.fmin / run.binHz - 1e-9));
    run.lastBin = std::min(run.layout.bins - 1, static_cast<int>(floor(run.fmax / run.binHz + 1e-9)));
    if (run.firstBin > run.lastBin)
        return fail(run.subject, formatted("no FFT bin lies between %g and %g Hz (widen the range or raise --order)",
                                           run.fmin, run.fmax));
    run.density = options.scale == LevelScale::Density;
    auto watch = std::make_unique<SilenceWatch>(std::move(source));
    // A plain pointer into the object that source owns from the next line on, so it is valid only
    // while source is alive. It has to be taken before watch is moved from.
    run.silence = watch.get();
    source = std::move(watch);
    return 0;
}
