// The command line of zeb-spectrum.
#pragma once

#include <string>

enum class Mode { Spectrum, Spectrogram };

struct Options {
    Mode mode = Mode::Spectrum;
    std::string input;      // empty: the built-in two-tone demo
    int order = 10;         // FFT size 2^order
    int hop = 0;            // samples between block starts; 0: half the FFT size
    double range = 120.0;   // dB shown below the top of the scale
    double fmin = 0.0;      // Hz
    double fmax = -1.0;     // Hz; negative: the Nyquist frequency
    int channel = -1;       // 1-based channel; 0: the mix; -1: each on its own
    std::string output;     // PNG; empty: derived from the input's name
    std::string csv;        // empty: no CSV
    int threads = 0;        // 0: one per processor the process may run on
    int peaks = 5;          // peaks listed in spectrum mode
    bool quiet = false;
};

constexpr int kMinOrder = 5;
constexpr int kMaxOrder = 18;

// Fills options from the command line. Returns -1 to go on, otherwise the
// exit status (0 after --help, 2 after a bad option, reported on stderr).
int parseOptions(int argc, char** argv, Options& options);

// The hop in effect: the given one, or half the FFT size.
inline int effectiveHop(const Options& options) {
    return options.hop > 0 ? options.hop : (1 << options.order) / 2;
}
