// The outputs of a whole run, worked out before any is written: output
// names are compared by the files they resolve to (./a.png, a.png and its
// absolute path are one file; so are a symbolic link and its target, and
// two hard links), and two inputs that would write one file are refused
// before either is read.
#pragma once

#include <string>
#include <vector>

#include "options.h"
#include "plot_canvas.h"

// The files one input writes.
struct Outputs {
    std::string plot;
    ImageFormat format = ImageFormat::Png;
    std::string csv;  // empty: none; "-": standard output
    std::string npy, axes;
};

// What {} in an output name stands for: the input's file name without its
// directory and extension ("take1" for "rec/take1.wav"), so that the
// pattern's own directory decides where the output goes.
std::string placeholderStem(const std::string& input);

// True when writing a and writing b would touch the same file: they name
// the same directory entry once their directories are resolved, or both
// exist and are one file.
bool sameFile(const std::string& a, const std::string& b);

// The files input writes (empty: the demo; "-": standard input), checked
// against each other, the input and what exists already. Empty when they
// may be written, otherwise the one-line message ("a.png: is also the
// plot's output (as ./a.png)").
std::string checkedOutputs(const Options& options, const std::string& input, Outputs& out);

// Empty when no output of one of options.inputs is written for another or
// is another's input; otherwise the one-line message, naming both inputs.
std::string collisionBetweenInputs(const Options& options);
