// The command line of zeb-spectrum.
#pragma once

#include <math.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "colour_map.h"
#include "frequency_scale.h"
#include "windows/window_table.h"

enum class Mode { Spectrum, Spectrogram };
// Levels relative to a full-scale sine (dBFS), or power spectral density
// (dB re 1 FS^2/Hz, as scipy.signal.welch's scaling='density').
enum class LevelScale { Amplitude, Density };
using Average = SpectrumAverage;

struct Options {
    Mode mode = Mode::Spectrum;
    std::vector<std::string> inputs;  // none: the built-in two-tone demo; "-": standard input
    int order = 10;                   // FFT size 2^order
    int hop = 0;                      // samples between block starts; 0: half the FFT size
    double range = 120.0;             // dB shown below the top of the scale
    double top = NAN;                 // dB at the top of the scale; NaN: chosen from the data
    double fmin = 0.0;                // Hz
    bool fminGiven = false;
    double fmax = -1.0;               // Hz; negative: the Nyquist frequency
    int channel = -1;                 // 1-based channel; 0: the mix; -1: each on its own
    std::string output;               // plot (.png, .svg, .pdf); empty: derived from the input's name; "-": standard output (PNG)
    std::string csv;                  // empty: no CSV; "-": standard output
    std::string npy;                  // empty: no .npy
    int threads = 0;                  // 0: one per processor the process may run on
    int peaks = 5;                    // peaks listed in spectrum mode
    double prominence = 6.0;          // dB a peak stands above its valleys
    bool quiet = false;
    bool verbose = false;             // -V: the library, the window's figures, the time taken
    Average average = Average::Mean;
    bool overlay = false;             // several inputs' spectra on one plot
    FrequencyScaleKind frequencyScale = FrequencyScaleKind::Linear;
    WindowChoice window;
    LevelScale scale = LevelScale::Amplitude;
    double start = 0.0;               // s into the file
    double duration = -1.0;           // s; negative: to the end
    int width = 1200, height = 0;     // pixels (points in SVG and PDF); height 0: 620, more for several channels
    ColourMap colourMap = ColourMap::Inferno;
    std::string title;                // empty: the input's name and the mode
    int64_t stdinLimit = int64_t{1} << 30;  // bytes of standard input copied to a temporary file at most
};

constexpr int kMinOrder = 5;
constexpr int kMaxOrder = 18;
constexpr int kMinWidth = 480, kMaxWidth = 10000;
constexpr int kMinHeight = 300, kMaxHeight = 5000;
// Where output names hold it, each input's name without its extension.
constexpr const char* kNamePlaceholder = "{}";

// Fills options from the command line. Returns -1 to go on, otherwise the
// exit status (0 after --help or --version, 2 after a bad option, reported
// on stderr in one line).
int parseOptions(int argc, char** argv, Options& options);

// The hop in effect: the given one, or half the FFT size.
inline int effectiveHop(const Options& options) {
    return options.hop > 0 ? options.hop : (1 << options.order) / 2;
}
