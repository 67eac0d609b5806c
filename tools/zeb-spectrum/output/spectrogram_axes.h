// The axes of a spectrogram written as .npy: a small JSON file beside the
// matrix, NAME.axes.json for NAME.npy, holding the time of each row (the
// centre of its block, in seconds from the start of the file), the frequency
// of each column, the channel of each slice when there are several (the
// matrix is then time x channel x frequency) and how the levels were
// computed.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

// Every axes file begins with this, so that an existing one may be replaced.
constexpr const char* kAxesSignature = "{\"format\": \"zeb-spectrum axes\"";

// NAME.axes.json for NAME.npy (or for NAME when it has no .npy ending).
std::string axesPathFor(const std::string& npyPath);

struct SpectrogramAxes {
    std::string input;
    std::vector<int> channels;  // of the matrix's channels (1-based; 0: the mix)
    double rate = 0.0;
    int fftSize = 0, hop = 0;
    std::string window, scale, unit;
    // Row r: firstTime + r * timeStep seconds; column c: (firstBin + c) * binHz.
    int64_t rows = 0;
    double firstTime = 0.0, timeStep = 0.0;
    int columns = 0;
    int firstBin = 0;
    double binHz = 0.0;
    // An averaged spectrum's axes: no time, one row per channel; average
    // names how the blocks were combined ("mean", "median", "max").
    bool averaged = false;
    std::string average;
};

bool writeAxes(FILE* file, const SpectrogramAxes& axes);
