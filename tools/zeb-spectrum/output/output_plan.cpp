/*
 * Works out which files each input writes and refuses names that would destroy something.
 * nameOutputs turns the options into names; checkedOutputs tests one input's names against each
 * other, the input and what exists, while collisionBetweenInputs tests the names of different
 * inputs against each other. Both compare with sameFile, so two spellings of one file count as the
 * same. Nothing is created here: the checks only look at the file system.
 */
#include "output_plan.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "safe_output.h"
#include "spectrogram_axes.h"

namespace {

// The directory entry a path names, its directory resolved (symbolic links,
// "." and ".."); the path as given where the directory does not exist.
std::string entryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "a.png" gives ".", "/a.png" gives "/" and "out/a.png" gives "out".
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    if (realpath(directory.c_str(), resolved) == nullptr) return path;
    const std::string base = resolved;
    // The root already ends in a slash; adding another would give "//a.png", which differs from
    // "/a.png" as a string.
    return (base == "/" ? base : base + "/") + name;
}

std::string displayed(const std::string& input) { return input == "-" ? "standard input" : input; }

}  // namespace

std::string placeholderStem(const std::string& input) {
    const size_t slash = input.find_last_of('/');
    // The directory goes first, so that only a dot in the file's own name can start an extension.
    return withoutExtension(slash == std::string::npos ? input : input.substr(slash + 1));
}

bool sameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat first {}, second {};
    // Device and inode together identify a file, which catches symbolic and hard links. They need
    // both files to exist; an output not yet written is compared by its directory entry instead,
    // where "./a.png" and "a.png" come out equal.
    if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return entryOf(a) == entryOf(b);
}

namespace {

// The names of the files one input writes, before anything is checked.
// Empty when they are well formed, else the message.
std::string nameOutputs(const Options& options, const std::string& input, Outputs& out) {
    const bool demo = input.empty();
    // beside keeps the input's directory, so a derived plot lands next to the input; stem drops it
    // and only fills {} in a pattern.
    const std::string beside = demo ? "zeb-spectrum" : input == "-" ? "stdin" : withoutExtension(input);
    const std::string stem = demo ? "zeb-spectrum" : input == "-" ? "stdin" : placeholderStem(input);
    const char* suffix = options.mode == Mode::Spectrum ? "spectrum" : "spectrogram";
    // --overlay draws every input's curve on one plot, written after the
    // last; -o - writes a PNG to standard output.
    out.plot = options.overlay             ? std::string()
               : !options.output.empty() ? expandName(options.output, stem)
               : demo                    ? std::string("zeb-spectrum.png")
                                         : beside + "-" + suffix + ".png";
    // "-" has no extension to choose a format by.
    if (out.plot == "-")
        out.format = ImageFormat::Png;
    else if (!out.plot.empty() && !imageFormatOf(out.plot, out.format))
        return out.plot + ": the plot is written as PNG, SVG or PDF by its extension: .png, .svg or .pdf";
    out.csv = options.csv == "-" ? "-" : expandName(options.csv, stem);
    // An empty pattern expands to an empty name, so a .npy that was not asked for stays empty, and
    // its axes with it.
    out.npy = expandName(options.npy, stem);
    out.axes = out.npy.empty() ? std::string() : axesPathFor(out.npy);
    return {};
}

// The files of out, standard output left out.
std::vector<std::string> filesOf(const Outputs& out) {
    // checkedOutputs builds its list of kinds in this same order and under the same conditions. A
    // new output must be added in both places, or the files are checked as the wrong kind.
    std::vector<std::string> files;
    if (!out.plot.empty() && out.plot != "-") files.push_back(out.plot);
    if (!out.csv.empty() && out.csv != "-") files.push_back(out.csv);
    if (!out.npy.empty()) {
        files.push_back(out.npy);
        files.push_back(out.axes);
    }
    return files;
}

}  // namespace

std::string checkedOutputs(const Options& options, const std::string& input, Outputs& out) {
    const std::string named = nameOutputs(options, input, out);
    if (!named.empty()) return named;
    // The demo and standard input have no file to protect, and an empty name turns those
    // comparisons off.
    const std::string fileInput = input.empty() || input == "-" ? std::string() : input;
    const OutputKind plotKind = out.format == ImageFormat::Png   ? OutputKind::Png
                                : out.format == ImageFormat::Svg ? OutputKind::Svg
                                                                 : OutputKind::Pdf;
    const std::vector<std::string> files = filesOf(out);
    std::vector<OutputKind> kinds;
    if (!out.plot.empty() && out.plot != "-") kinds.push_back(plotKind);
    if (!out.csv.empty() && out.csv != "-") kinds.push_back(OutputKind::Csv);
    if (!out.npy.empty()) {
        kinds.push_back(OutputKind::Npy);
        kinds.push_back(OutputKind::Axes);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i];
        if (!fileInput.empty() && sameFile(path, fileInput)) return path + ": is the input file; not overwritten";
        // Each pair is compared once. The plot comes first in the list, so when it is one of the
        // pair it is files[j], which the message relies on.
        for (size_t j = 0; j < i; ++j)
            if (sameFile(files[j], path))
                return path + ": " + (files[j] == out.plot ? "is also the plot's output" : "is named for two outputs") +
                       (files[j] == path ? "" : " (as " + files[j] + ")");
        const std::string refusal = outputRefusal(path, fileInput, kinds[i]);
        if (!refusal.empty()) return path + ": " + refusal;
    }
    return {};
}

// Catches what a check of one input alone cannot: take.wav and take.flac both derive
// take-spectrum.png. Every input is named before any pair is compared. Standard output is not in
// the lists, so it never counts as a collision.
std::string collisionBetweenInputs(const Options& options) {
    struct Planned {
        std::string input;
        std::vector<std::string> files;
    };
    std::vector<Planned> plan;
    for (const std::string& input : options.inputs) {
        Outputs out;
        const std::string named = nameOutputs(options, input, out);
        if (!named.empty()) return named;
        plan.push_back({input, filesOf(out)});
    }
    for (size_t i = 0; i < plan.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            for (const std::string& path : plan[i].files) {
                for (const std::string& earlier : plan[j].files)
                    if (sameFile(path, earlier))
                        return path + ": written for both " + displayed(plan[j].input) + " and " +
                               displayed(plan[i].input) + "; nothing written (give each its own "
                               "output: rename one, or run them one at a time)";
                // An output must not land on another input in either direction: here the later
                // input's files against the earlier input, below the earlier one's files against
                // the later input. An input against its own outputs is left to checkedOutputs.
                const std::string& other = plan[j].input;
                if (!other.empty() && other != "-" && sameFile(path, other))
                    return path + ": an output of " + displayed(plan[i].input) + " is the input " + other +
                           "; nothing written";
            }
            for (const std::string& earlier : plan[j].files) {
                const std::string& later = plan[i].input;
                if (!later.empty() && later != "-" && sameFile(earlier, later))
                    return earlier + ": an output of " + displayed(plan[j].input) + " is the input " + later +
                           "; nothing written";
            }
        }
    return {};
}
