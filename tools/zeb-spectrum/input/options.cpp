/*
 * Turns the command line into a checked Options, or into an exit status. One table of entries
 * drives both the parsing and the help text: an entry holds an option's names and a function that
 * takes its value and answers with an error text or an empty one. parseOptions looks each option
 * up in that table, runs its function and stops at the first error. Rules that tie several options
 * together are checked after the last argument, so the order on the command line does not matter
 * to them.
 */
#include "options.h"

#include <HalvoZEB.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <functional>

#include "plot_canvas.h"
#include "time_text.h"

#ifndef ZEB_SPECTRUM_VERSION
// Used when the build does not define the version; a definition from the build must be a string
// literal too, as printVersion prints it with %s.
#define ZEB_SPECTRUM_VERSION "unversioned"
#endif

namespace {

// For messages only: %g keeps six significant digits and drops trailing zeros, so 300.0 reads 300
// but 1234567 reads 1.23457e+06.
std::string number(double value) {
    char text[64];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

// The whole text must be a decimal number: 12x stops at the x and fails. Empty text is refused
// first, because strtol would read nothing, leave end on the terminator and look like a successful
// 0. value is written even when the answer is false, so callers pass a local and copy it after
// their checks.
bool readInteger(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would make
    // a good number fail.
    errno = 0;
    value = strtol(text.c_str(), &end, 10);
    return *end == '\0' && errno == 0;
}

bool readNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = strtod(text.c_str(), &end);
    // strtod also accepts inf and nan, and turns 1e999 into infinity; isfinite refuses all three,
    // which is why errno is not needed here.
    return *end == '\0' && isfinite(value);
}

// 500M, 4G, 2000000000: bytes, 1 MiB or more.
bool readSize(const std::string& text, int64_t& bytes) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // Read as a floating-point number so that fractions work: 1.5G is 1.5 * 1073741824 =
    // 1610612736 bytes.
    const double value = strtod(text.c_str(), &end);
    // A text without a number, such as M alone, reads as 0 and is refused here, before its suffix
    // is looked at.
    if (errno != 0 || !isfinite(value) || value <= 0.0) return false;
    // Whatever follows the number must be exactly one of the suffixes below, or nothing, so 4GB is
    // refused.
    const std::string suffix = end;
    double scale = 1.0;
    if (suffix == "K" || suffix == "k")
        scale = 1024.0;
    else if (suffix == "M" || suffix == "m")
        scale = 1024.0 * 1024.0;
    else if (suffix == "G" || suffix == "g")
        scale = 1024.0 * 1024.0 * 1024.0;
    else if (suffix == "T" || suffix == "t")
        scale = 1024.0 * 1024.0 * 1024.0 * 1024.0;
    else if (!suffix.empty())
        return false;
    const double total = value * scale;
    // 500K is 512000 bytes and falls short of the 1048576 needed, while 2048K passes. The upper
    // bound lies just below the largest int64_t, about 9.22e18, so the cast that follows cannot
    // overflow.
    if (total < 1024.0 * 1024.0 || total > 9e18) return false;
    bytes = static_cast<int64_t>(total);
    return true;
}

// One option: its names, what its value is called in the help, the help
// line (with the default), and what it does with a value: an empty text,
// or what is wrong with the value.
struct OptionEntry {
    const char* shortName;  // "-m", or null
    const char* longName;   // "--mode"
    const char* valueName;  // null for a flag
    // Owned text, because the --window entry puts its help together at run time; the names above
    // are plain pointers to string literals.
    std::string help;
    std::function<std::string(const std::string& value)> take;
};

// Gives messages of the form "--mode x: expected spectrum or spectrogram"; badOption adds the
// program name and the hint at --help.
std::string expected(const std::string& option, const std::string& value, const std::string& what) {
    return option + " " + value + ": expected " + what;
}

// A frequency in Hz, with k for kHz as sox writes them: 440, 10k, 1.5k.
bool readFrequency(const std::string& text, double& hz) {
    const bool kilo = !text.empty() && (text.back() == 'k' || text.back() == 'K');
    // 1.5k is read as 1.5 and multiplied to 1500. A lone k leaves an empty text, which readNumber
    // refuses.
    if (!readNumber(kilo ? text.substr(0, text.size() - 1) : text, hz)) return false;
    if (kilo) hz *= 1000.0;
    return true;
}

// Makes the take function of a whole-number option. It keeps a reference to target and the bare
// pointers option and what, so the Options must outlive it and both texts should be literals.
// target changes only once the value has passed. what follows the upper limit in the message:
// --width 100 gives "is out of range (480 to 10000 pixels)".
std::function<std::string(const std::string&)> integerIn(const char* option, int& target, long lo, long hi,
                                                         const char* what) {
    return [option, &target, lo, hi, what](const std::string& value) -> std::string {
        long n = 0;
        if (!readInteger(value, n))
            return expected(option, value, std::string("a whole number from ") + std::to_string(lo) + " to " +
                                               std::to_string(hi));
        if (n < lo || n > hi)
            return std::string(option) + " " + value + " is out of range (" + std::to_string(lo) + " to " +
                   std::to_string(hi) + what + ")";
        // The cast keeps the value as long as lo and hi fit an int, as they do in the entries
        // below.
        target = static_cast<int>(n);
        return {};
    };
}

// The counterpart of integerIn for numbers with a fraction, with the same hold on target. Both
// limits are allowed values, so --range takes 10 and 300 themselves.
std::function<std::string(const std::string&)> numberIn(const char* option, double& target, double lo, double hi,
                                                        const char* unit) {
    return [option, &target, lo, hi, unit](const std::string& value) -> std::string {
        double x = 0.0;
        if (!readNumber(value, x)) return expected(option, value, std::string("a number in ") + unit);
        if (!(x >= lo && x <= hi))
            return std::string(option) + " " + value + " is out of range (" + number(lo) + " to " + number(hi) + " " +
                   unit + ")";
        target = x;
        return {};
    };
}

std::function<std::string(const std::string&)> path(const char* option, std::string& target) {
    return [option, &target](const std::string& value) -> std::string {
        // An empty name, as from --csv=, is refused because an empty string in Options means that
        // the option was not given. A lone - passes here; what it means is settled per option at
        // the end of parseOptions.
        if (value.empty()) return std::string(option) + " needs a file name";
        target = value;
        return {};
    };
}

std::function<std::string(const std::string&)> time(const char* option, double& target) {
    return [option, &target](const std::string& value) -> std::string {
        if (!parseTime(value, target))
            return expected(option, value, "a time in seconds or [hh:]mm:ss.fff, e.g. 90, 1:30 or 0:01:30.5");
        return {};
    };
}

// Matches the whole library name. A name that is not listed still gets a readable answer, so
// --version works with it, but a further library needs its own line here.
std::string tierOf(const char* libraryName) {
    const std::string name = libraryName;
    if (name == "zebgnl.lib") return "tier 0 (x87)";
    if (name == "zebs1l.lib") return "tier 4 (SSE)";
    if (name == "zebs2l.lib") return "tier 5 (SSE2)";
    return "an unknown tier";
}

void printVersion() {
    const LibVersion* version = zebGetLibVersion();
    printf("zeb-spectrum %s\n", ZEB_SPECTRUM_VERSION);
    printf("HalvoZEB %d.%d (%s, %s), bound %s\n", version->majorVersion, version->minorVersion,
           version->libraryName, version->internalVersionText, tierOf(version->libraryName).c_str());
}

void printHelp(const std::vector<OptionEntry>& entries) {
    printf("Usage: zeb-spectrum [OPTIONS] [INPUT...]\n\n"
           "Spectra and spectrograms of audio files, computed with HalvoZEB.\n"
           "INPUT is any file libsndfile reads (WAV, FLAC, AIFF, Ogg/Vorbis, ...), or - for standard\n"
           "input; each INPUT gets its own plot. Without INPUT it shows the spectrum of a built-in\n"
           "two-tone signal. Output names may hold {}, which stands for each INPUT's file name without\n"
           "its directory and extension (-o 'plots/{}.png' rec/take1.wav writes plots/take1.png;\n"
           "standard input is \"stdin\"). Without -o the plot goes beside its INPUT. Two INPUT files\n"
           "whose outputs would be one file (a.wav a.flac) stop the run before anything is written.\n"
           "\nOptions:\n");
    // A row is two spaces, 26 columns of names, two spaces and the help, which leaves 100 - 26 - 4
    // = 70 columns for the help text.
    constexpr size_t kNames = 26, kLine = 100;
    for (const OptionEntry& entry : entries) {
        // Four spaces take the place of "-m, ", so that the long names line up.
        std::string names = entry.shortName != nullptr ? std::string(entry.shortName) + ", " : std::string("    ");
        names += entry.longName;
        if (entry.valueName != nullptr) names += std::string(" ") + entry.valueName;
        // The help text wrapped at word boundaries beside the names.
        std::vector<std::string> lines(1);
        size_t at = 0;
        while (at < entry.help.size()) {
            size_t end = entry.help.find(' ', at);
            if (end == std::string::npos) end = entry.help.size();
            const std::string word = entry.help.substr(at, end - at);
            // With 64 characters on the line, a word of 6 would make 64 + 1 + 6 = 71 and starts a
            // new one. The first word of a line is placed whatever its length, so a very long word
            // runs over instead of leaving an empty line.
            if (!lines.back().empty() && lines.back().size() + 1 + word.size() > kLine - kNames - 4)
                lines.emplace_back();
            lines.back() += (lines.back().empty() ? "" : " ") + word;
            // Steps over the space; after the last word this goes past the end of the text, which
            // ends the loop.
            at = end + 1;
        }
        // Names too wide for their column get a line of their own, and the help then starts on the
        // next line beside an empty column. "    --channel N|mix|each" takes 24 of the 26 columns
        // and stays beside its help.
        if (names.size() > kNames) printf("  %s\n", names.c_str());
        for (size_t i = 0; i < lines.size(); ++i)
            printf("  %-*s  %s\n", static_cast<int>(kNames), i == 0 && names.size() <= kNames ? names.c_str() : "",
                   lines[i].c_str());
    }
    printf("\nExit status: 0 done, 2 bad input or options, 1 an internal failure; with several\n"
           "INPUT files the highest of theirs. See zeb-spectrum(1).\n");
}

int badOption(const std::string& text) {
    fprintf(stderr, "zeb-spectrum: %s (see zeb-spectrum --help)\n", text.c_str());
    return 2;
}

}  // namespace

// Writes into options as the arguments are read, so options must come in with its defaults, and
// after a bad option it is left partly filled. Values that need no other option are checked in the
// table, the rest after the loop.
int parseOptions(int argc, char** argv, Options& options) {
    // help and version are only noted during the loop, so a bad option still ends the run with
    // status 2 even when it comes after --help. hopGiven and fmaxGiven tell the checks after the
    // loop that the user typed a value.
    bool help = false, version = false, hopGiven = false, fmaxGiven = false;
    std::string outputName;
    // The functions refer to options and to the flags above, so the table must not outlive this
    // call. Its order is the order of the help.
    std::vector<OptionEntry> entries = {
        {"-m", "--mode", "MODE", "spectrum (Welch average over the file) or spectrogram (default spectrum)",
         [&](const std::string& v) -> std::string {
             if (v == "spectrum") {
                 options.mode = Mode::Spectrum;
             } else if (v == "spectrogram") {
                 options.mode = Mode::Spectrogram;
             } else {
                 return expected("--mode", v, "spectrum or spectrogram");
             }
             return {};
         }},
        {nullptr, "--order", "N", "FFT size 2^N, 5 to 18 (default 10)",
         integerIn("--order", options.order, kMinOrder, kMaxOrder, "")},
        {nullptr, "--hop", "N", "samples between block starts, 1 to the FFT size (default half of it)",
         [&](const std::string& v) -> std::string {
             long n = 0;
             if (!readInteger(v, n)) return expected("--hop", v, "a whole number of samples from 1 to the FFT size");
             // --order may still follow, so the limit here is the largest FFT size there is, 2^18
             // = 262144; the size in effect is compared after the loop.
             if (n < 1 || n > (1L << kMaxOrder))
                 return "--hop " + v + " is out of range (1 to the FFT size)";
             options.hop = static_cast<int>(n);
             hopGiven = true;
             return {};
         }},
        {nullptr, "--window", "WINDOW",
         windowNames() + " (default hann; " + windowParameterHelp() + ")",
         [&](const std::string& v) -> std::string {
             if (!parseWindow(v, options.window))
                 return expected("--window", v, windowNames() + " (" + windowParameterRanges() + ")");
             return {};
         }},
        {nullptr, "--scale", "SCALE",
         "amplitude (dBFS: a full-scale sine reads 0) or density (dB re 1 FS^2/Hz) (default amplitude)",
         [&](const std::string& v) -> std::string {
             if (v == "amplitude") {
                 options.scale = LevelScale::Amplitude;
             } else if (v == "density") {
                 options.scale = LevelScale::Density;
             } else {
                 return expected("--scale", v, "amplitude or density");
             }
             return {};
         }},
        {nullptr, "--freq-scale", "SCALE", "frequency axis: lin, log or mel (default lin)",
         [&](const std::string& v) -> std::string {
             if (!parseFrequencyScale(v, options.frequencyScale)) return expected("--freq-scale", v, "lin, log or mel");
             return {};
         }},
        {nullptr, "--fmin", "HZ", "lowest frequency shown, in Hz or with k for kHz (1.5k) (default 0; 20 on a log axis)",
         [&](const std::string& v) -> std::string {
             double x = 0.0;
             if (!readFrequency(v, x)) return expected("--fmin", v, "a frequency in Hz, e.g. 20, 440 or 1.5k");
             if (x < 0.0) return "--fmin " + v + " must be 0 Hz or more";
             options.fmin = x;
             // Lets a log axis tell the default of 0 from a typed 0: the first is replaced by
             // kDefaultLogFmin, the second is an error.
             options.fminGiven = true;
             return {};
         }},
        {nullptr, "--fmax", "HZ", "highest frequency shown, in Hz or with k for kHz (10k) (default half the sample rate)",
         [&](const std::string& v) -> std::string {
             double x = 0.0;
             if (!readFrequency(v, x)) return expected("--fmax", v, "a frequency in Hz, e.g. 8000 or 8k");
             // A negative fmax in Options stands for the Nyquist frequency, so a typed one must
             // not get that far.
             if (!(x > 0.0)) return "--fmax " + v + " must be above 0 Hz";
             options.fmax = x;
             fmaxGiven = true;
             return {};
         }},
        {nullptr, "--top", "DB", "level at the top of the scale (default 0 dBFS for the spectrogram, in "
                                 "density a full-scale sine's level rounded up to 10 dB; otherwise above the "
                                 "loudest level)",
         numberIn("--top", options.top, -400.0, 400.0, "dB")},
        {nullptr, "--range", "DB", "dB shown below the top of the scale, 10 to 300 (default 120)",
         numberIn("--range", options.range, 10.0, 300.0, "dB")},
        {nullptr, "--start", "TIME", "analyse from TIME into the file: seconds or [hh:]mm:ss.fff (default 0)",
         time("--start", options.start)},
        {nullptr, "--duration", "TIME", "analyse TIME from the start (default to the end)",
         [&](const std::string& v) -> std::string {
             const std::string error = time("--duration", options.duration)(v);
             // openInput takes a duration of 0 or less as not given, so a typed 0 would analyse
             // the whole file. The shared time parser has no such rule, hence the extra test.
             if (error.empty() && !(options.duration > 0.0)) return "--duration " + v + " must be longer than 0";
             return error;
         }},
        {nullptr, "--channel", "N|mix|each",
         "channel to analyse, 1 to the file's count, mix (their mean) or each (each on its own) (default each)",
         [&](const std::string& v) -> std::string {
             long n = 0;
             if (v == "each") {
                 options.channel = -1;
             } else if (v == "mix") {
                 options.channel = 0;
             } else if (readInteger(v, n) && n >= 1 && n <= 1024) {
                 options.channel = static_cast<int>(n);
             } else {
                 return expected("--channel", v, "a channel number from 1, mix or each");
             }
             return {};
         }},
        {nullptr, "--width", "PIXELS", "width of the plot, 480 to 10000 (default 1200)",
         integerIn("--width", options.width, kMinWidth, kMaxWidth, " pixels")},
        {nullptr, "--height", "PIXELS", "height of the plot, 300 to 5000 (default 620, taller for several channels)",
         integerIn("--height", options.height, kMinHeight, kMaxHeight, " pixels")},
        {nullptr, "--colormap", "MAP", "spectrogram colours: inferno, viridis, magma or gray (default inferno)",
         [&](const std::string& v) -> std::string {
             if (!parseColourMap(v, options.colourMap)) return expected("--colormap", v, "inferno, viridis, magma or gray");
             return {};
         }},
        {nullptr, "--title", "TEXT", "the plot's title (default the input's name and the mode)",
         [&](const std::string& v) -> std::string {
             // Any text is taken, even an empty one, which has the same effect as not giving a
             // title.
             options.title = v;
             return {};
         }},
        {"-o", "--output", "FILE",
         "the plot, PNG, SVG or PDF by its extension; - writes a PNG to standard output (default "
         "NAME-spectrum.png or NAME-spectrogram.png beside INPUT)",
         path("--output", options.output)},
        {nullptr, "--csv", "FILE", "also write the levels as CSV; - for standard output (default none)",
         path("--csv", options.csv)},
        {nullptr, "--npy", "FILE", "also write the levels as float32 NumPy data: the averaged spectrum, (channel x) "
                                   "frequency, or the spectrogram, time x (channel x) frequency; its axes in "
                                   "NAME.axes.json beside NAME.npy (default none)",
         path("--npy", options.npy)},
        {nullptr, "--threads", "N", "worker threads, 1 to 64 (default one per processor this process may run on)",
         integerIn("--threads", options.threads, 1, 64, "")},
        {nullptr, "--stdin-limit", "SIZE",
         "the most of standard input copied to a temporary file, where it must be read by seeking (FLAC, CAF, "
         "--start), in bytes or with K, M, G (default 1G); a WAV, AIFF, AU or Ogg stream is otherwise read as it "
         "arrives",
         [&](const std::string& v) -> std::string {
             if (!readSize(v, options.stdinLimit))
                 return expected("--stdin-limit", v, "a size in bytes from 1M, e.g. 4G, 500M or 2000000000");
             return {};
         }},
        {nullptr, "--peaks", "N", "peaks listed and labelled in spectrum mode, 0 to 50 (default 5)",
         integerIn("--peaks", options.peaks, 0, 50, "")},
        {nullptr, "--prominence", "DB",
         "how far a peak stands above the higher of the valleys beside it, 1 to 60 (default 6)",
         numberIn("--prominence", options.prominence, 1.0, 60.0, "dB")},
        {nullptr, "--average", "HOW",
         "spectrum mode's average of the blocks: mean (Welch), median (bias-corrected as scipy.signal.welch's "
         "average='median') or max (peak hold) (default mean)",
         [&](const std::string& v) -> std::string {
             if (v == "mean") {
                 options.average = Average::Mean;
             } else if (v == "median") {
                 options.average = Average::Median;
             } else if (v == "max") {
                 options.average = Average::Max;
             } else {
                 return expected("--average", v, "mean, median or max");
             }
             return {};
         }},
        {nullptr, "--overlay", nullptr,
         "draw the spectra of all INPUT files on one plot with a legend (-o names it; default "
         "NAME-overlay.png beside the first INPUT)",
         [&](const std::string&) -> std::string {
             // A flag's function is called with an empty value and ignores it.
             options.overlay = true;
             return {};
         }},
        {"-q", "--quiet", nullptr, "print only warnings, notes and errors: no header, chart, summary or progress bar",
         [&](const std::string&) -> std::string {
             options.quiet = true;
             return {};
         }},
        {"-V", "--verbose", nullptr,
         "print more: the library and its tier, the window's figures, the time the analysis took",
         [&](const std::string&) -> std::string {
             options.verbose = true;
             return {};
         }},
        {"-h", "--help", nullptr, "show this help and exit",
         [&](const std::string&) -> std::string {
             help = true;
             return {};
         }},
        {nullptr, "--version", nullptr, "show the versions of the tool and the library, and the bound tier",
         [&](const std::string&) -> std::string {
             version = true;
             return {};
         }},
    };

    // Finds long and short names alike, by exact match, so a shortened --out is unknown. The
    // pointer it returns leads into entries, which must not change while it is in use. The null
    // test comes first because a string cannot be compared with a null pointer.
    const auto find = [&](const std::string& name) -> const OptionEntry* {
        for (const OptionEntry& entry : entries)
            if (name == entry.longName || (entry.shortName != nullptr && name == entry.shortName)) return &entry;
        return nullptr;
    };

    bool positionalOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // After -- everything is an input, so a file named -x.wav can be given. An empty argument
        // is gathered here as well and refused after the loop.
        if (positionalOnly || arg == "-" || arg.empty() || arg[0] != '-') {
            options.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            positionalOnly = true;
            continue;
        }
        if (arg.compare(0, 2, "--") == 0) {
            // --name=value, --name value
            std::string name = arg, value;
            bool attached = false;
            // Splits at the first equals sign, so --title=a=b sets the title a=b.
            const size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                name = arg.substr(0, equals);
                value = arg.substr(equals + 1);
                attached = true;
            }
            const OptionEntry* entry = find(name);
            if (entry == nullptr) return badOption("unknown option " + arg);
            if (entry->valueName == nullptr) {
                // --quiet=1 is an error, not a quiet run with the value dropped.
                if (attached) return badOption(std::string(entry->longName) + " takes no value");
            } else if (!attached) {
                if (i + 1 >= argc)
                    return badOption(std::string(entry->longName) + " needs a value: " + entry->valueName);
                // The next argument is the value whatever it begins with, which is what makes
                // --top -20 and --output - work. Moving i on keeps it from being read again as an
                // option or an input.
                value = argv[++i];
            }
            const std::string error = entry->take(value);
            if (!error.empty()) return badOption(error);
            continue;
        }
        // Short options as getopt reads them: flags combined (-qV), the last
        // one's value attached or next (-qm spectrogram, -ofile.png).
        for (size_t at = 1; at < arg.size(); ++at) {
            const std::string name = std::string("-") + arg[at];
            const OptionEntry* entry = find(name);
            if (entry == nullptr)
                return badOption("unknown option " + name + (arg.size() > 2 ? " in " + arg : std::string()));
            std::string value;
            const bool takesValue = entry->valueName != nullptr;
            if (takesValue) {
                if (at + 1 < arg.size()) {
                    value = arg.substr(at + 1);
                } else if (i + 1 < argc) {
                    // The option was the last letter of its argument, so the value is the whole
                    // next argument, and i moves past it.
                    value = argv[++i];
                } else {
                    return badOption(std::string(entry->longName) + " needs a value: " + entry->valueName);
                }
            }
            const std::string error = entry->take(value);
            if (!error.empty()) return badOption(error);
            // The rest of this argument was the value, or there was none; going on would read the
            // letters of file.svg as options.
            if (takesValue) break;
        }
    }

    // Answered before the checks below, so --help works beside options that do not fit together.
    // With both given, only the help is printed.
    if (help) {
        printHelp(entries);
        return 0;
    }
    if (version) {
        printVersion();
        return 0;
    }

    // With the default order 10 the size is 1024, so --hop 2000 passed the table but is refused
    // here, unless --order 11 makes the size 2048.
    const int size = 1 << options.order;
    if (hopGiven && options.hop > size)
        return badOption("--hop " + std::to_string(options.hop) + " is out of range (1 to the FFT size " +
                         std::to_string(size) + ")");
    // A log axis cannot start at 0 Hz, which is the default of the linear one. This comes before
    // the --fmax check so that the limits compared there are the ones in effect.
    if (options.frequencyScale == FrequencyScaleKind::Log) {
        if (!options.fminGiven) options.fmin = kDefaultLogFmin;
        if (!(options.fmin > 0.0)) return badOption("--freq-scale log needs --fmin above 0 Hz");
    }
    // Only a typed --fmax can be compared now. Without one the upper end is half the sample rate,
    // which openInput knows once the input is open, and it repeats the test there.
    if (fmaxGiven && !(options.fmax > options.fmin))
        return badOption("--fmax " + number(options.fmax) + " must be above --fmin " + number(options.fmin));

    int stdinCount = 0;
    for (const std::string& input : options.inputs) {
        // openInput would take the empty name for the demo, so a mistyped or unset name would show
        // the built-in signal.
        if (input.empty()) return badOption("an empty INPUT name");
        // Adds 1 for each -, since the comparison counts as 0 or 1. Standard input can be read
        // through only once, so a second one would have nothing left.
        stdinCount += input == "-";
    }
    if (stdinCount > 1) return badOption("- (standard input) may be given once");
    const size_t inputs = options.inputs.size();
    if (inputs > 1) {
        // One name for several inputs would have each overwrite the last.
        struct Named {
            const char* option;
            // Points at the field in options itself; the loop below compares this address to tell
            // --output from the other two.
            const std::string* value;
            const char* example;
        };
        const Named named[] = {{"--output", &options.output, "{}-plot.svg"},
                               {"--csv", &options.csv, "{}.csv"},
                               {"--npy", &options.npy, "{}.npy"}};
        // With two inputs --csv out.csv is refused and --csv {}.csv passes; --csv - has no {}
        // either and is refused too. An overlay draws a single plot, so its --output may be one
        // plain name, but its --csv and --npy still need the {}.
        for (const Named& n : named)
            if (!(options.overlay && n.value == &options.output) && !n.value->empty() && n.value->find(kNamePlaceholder) == std::string::npos)
                return badOption(std::string(n.option) + " " + *n.value + " names one file for " +
                                 std::to_string(inputs) + " INPUT files; put {} in it for each INPUT's name, e.g. " +
                                 n.option + " " + n.example);
    }
    ImageFormat format;
    // Only the answer matters here, not format: a wrong extension is reported before any input is
    // opened. An empty name is filled in later from the input's name, and - has no extension to
    // judge by.
    if (!options.output.empty() && options.output != "-" && !imageFormatOf(options.output, format))
        return badOption("--output " + options.output + ": expected a name ending in .png, .svg or .pdf");
    // path lets - through for every option that uses it, so --npy has to turn it down here.
    if (options.npy == "-") return badOption("--npy writes a file, not standard output");
    if (options.output == "-" && options.csv == "-")
        return badOption("--output - and --csv - both name standard output; send one of them to a file");
    if (options.overlay && options.mode != Mode::Spectrum)
        return badOption("--overlay draws averaged spectra; it takes no --mode spectrogram");
    // Mean is also the default, so --average mean together with the spectrogram is accepted.
    if (options.average != Average::Mean && options.mode != Mode::Spectrum)
        return badOption("--average chooses how spectrum mode averages; the spectrogram shows every block");
    // Cannot be confused with an exit status, as the other ways out return 0 or 2.
    return -1;
}
