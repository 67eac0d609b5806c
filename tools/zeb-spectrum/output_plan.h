// The outputs of a whole run, worked out before any is written: output
// names are compared by the files they resolve to (./a.png, a.png and its
// absolute path are one file; so are a symbolic link and its target, and
// two hard links), and two inputs that would write one file are refused
// before either is read.
#pragma once

#include <string>
#include <vector>

// What {} in an output name stands for: the input's file name without its
// directory and extension ("take1" for "rec/take1.wav"), so that the
// pattern's own directory decides where the output goes.
std::string placeholderStem(const std::string& input);

// True when writing a and writing b would touch the same file: they name
// the same directory entry once their directories are resolved, or both
// exist and are one file.
bool sameFile(const std::string& a, const std::string& b);

// One input's planned outputs (standard output left out).
struct InputOutputs {
    std::string input;  // as given; "-" for standard input, empty for the demo
    std::vector<std::string> paths;
};

// Empty when no output of one input is written by another or is another's
// input; otherwise the one-line reason, naming both inputs.
std::string collisionBetweenInputs(const std::vector<InputOutputs>& plan);
