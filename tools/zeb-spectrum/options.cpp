/*
 * Turns the command line into a checked Options. CLI11 fills the fields and converts the numbers,
 * then the code below maps the mode and channel words and tests ranges, stopping at the first
 * problem. Defaults survive for options not given, so where a default lies outside the accepted
 * range the test runs only if the option was present. Failures leave through badOption, which
 * prints one line and yields exit status 2.
 */
#include "options.h"

#include <stdio.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>

namespace {

// Returns the exit status so that callers can report and leave in one statement.
int badOption(const std::string& text) {
    fprintf(stderr, "zeb-spectrum: %s (see zeb-spectrum --help)\n", text.c_str());
    return 2;
}

// CLI11's messages can span lines; the first one says what went wrong.
std::string firstLine(const std::string& text) {
    const size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// %g drops trailing zeros: 5 prints as "5", where std::to_string would give "5.000000".
std::string number(double value) {
    char text[64];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

int parseOptions(int argc, char** argv, Options& options) {
    CLI::App app{
        "Spectra and spectrograms of audio files, computed with HalvoZEB.\n"
        "Without INPUT it shows the spectrum of a built-in two-tone signal.",
        "zeb-spectrum"};
    app.get_formatter()->column_width(24);

    // Parsed as words and translated after parsing; these initial values are what an absent option
    // means.
    std::string mode = "spectrum";
    std::string channel = "each";
    app.add_option("INPUT", options.input, "audio file (WAV, FLAC, AIFF, Ogg/Vorbis, ... as libsndfile reads)");
    app.add_option("-m,--mode", mode, "spectrum (Welch average, the default) or spectrogram");
    app.add_option("--order", options.order, "FFT size 2^ORDER, 5 to 18 (default 10)");
    app.add_option("--hop", options.hop, "samples between block starts, 1 to the FFT size (default half of it)");
    app.add_option("--range", options.range, "dB shown below the top of the scale, 10 to 300 (default 120)");
    app.add_option("--fmin", options.fmin, "lowest frequency shown, Hz (default 0)");
    app.add_option("--fmax", options.fmax, "highest frequency shown, Hz (default half the sample rate)");
    app.add_option("--channel", channel, "channel to analyse, 1 to the file's count, mix (their mean) or each (the default: each on its own)");
    app.add_option("-o,--output", options.output, "PNG to write (default INPUT's name with -spectrum.png or -spectrogram.png)");
    app.add_option("--csv", options.csv, "also write frequency and level (per block for the spectrogram) as CSV");
    app.add_option("--threads", options.threads, "worker threads, 1 to 64 (default one per processor this process may run on)");
    app.add_option("--peaks", options.peaks, "peaks listed in spectrum mode, 0 to 50 (default 5)");
    app.add_flag("-q,--quiet", options.quiet, "print nothing but errors and warnings; no progress bar");

    try {
        // Help and errors both arrive as exceptions. CallForHelp and ExtrasError derive from
        // ParseError, so their handlers must come before the general one.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        printf("%s", app.help().c_str());
        return 0;
    } catch (const CLI::ExtrasError& e) {
        // "The following arguments were not expected: --foo"
        std::string extras = firstLine(e.what());
        // Keeps what follows the colon. Without a colon, find gives npos, npos + 1 wraps to 0 and
        // the whole message stays.
        extras = extras.substr(extras.find(':') + 1);
        extras.erase(0, extras.find_first_not_of(' '));
        return badOption("unknown option or extra argument: " + extras);
    } catch (const CLI::ParseError& e) {
        return badOption(firstLine(e.what()));
    }

    if (mode == "spectrum") {
        options.mode = Mode::Spectrum;
    } else if (mode == "spectrogram") {
        options.mode = Mode::Spectrogram;
    } else {
        return badOption("--mode " + mode + ": expected spectrum or spectrogram");
    }
    // Must precede the shift below, which is only meaningful for a bounded order; the largest, 18,
    // gives 262144.
    if (options.order < kMinOrder || options.order > kMaxOrder)
        return badOption("--order " + std::to_string(options.order) + " is out of range (" +
                         std::to_string(kMinOrder) + " to " + std::to_string(kMaxOrder) + ")");
    const int size = 1 << options.order;
    // The default 0 stands for half the FFT size, so 0 is refused only when typed. With order 10
    // the hop may be 1 to 1024.
    if (app.count("--hop") > 0 && (options.hop < 1 || options.hop > size))
        return badOption("--hop " + std::to_string(options.hop) + " is out of range (1 to the FFT size " +
                         std::to_string(size) + ")");
    // Written as a negated "in range" so that NaN, which fails every comparison, is refused too;
    // the two frequency tests do the same.
    if (!(options.range >= 10.0 && options.range <= 300.0))
        return badOption("--range " + number(options.range) + " is out of range (10 to 300 dB)");
    if (app.count("--fmin") > 0 && !(options.fmin >= 0.0))
        return badOption("--fmin must be 0 Hz or more");
    // Compared with fmin even if that was left at 0. The default of -1 means the Nyquist frequency
    // and must not reach this test.
    if (app.count("--fmax") > 0 && !(options.fmax > options.fmin))
        return badOption("--fmax must be above --fmin");
    if (app.count("--threads") > 0 && (options.threads < 1 || options.threads > 64))
        return badOption("--threads " + std::to_string(options.threads) + " is out of range (1 to 64)");
    if (options.peaks < 0 || options.peaks > 50)
        return badOption("--peaks " + std::to_string(options.peaks) + " is out of range (0 to 50)");
    // Encoded as -1 for each, 0 for the mix and otherwise the 1-based number, so a typed 0 or
    // negative number has to be refused below.
    if (channel == "each") {
        options.channel = -1;
    } else if (channel == "mix") {
        options.channel = 0;
    } else {
        char* end = nullptr;
        const long value = strtol(channel.c_str(), &end, 10);
        // end must reach the terminator, so "2x" fails. A number too large for long comes back as
        // LONG_MAX or LONG_MIN and falls to the bounds.
        if (channel.empty() || *end != '\0' || value < 1 || value > 1024)
            return badOption("--channel " + channel + ": expected a channel number from 1, mix or each");
        options.channel = static_cast<int>(value);
    }
    // An empty name means "derive it from the input", so one given explicitly is an error.
    if (options.output.empty() && app.count("--output") > 0) return badOption("--output needs a file name");
    return -1;
}
