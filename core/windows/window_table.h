// The analysis windows, one row each: the name the command line and the
// Python module take, the name shown, scipy's name, the parameter and its
// range, the coefficients and the main lobe's width. The coherent gain, the
// noise bandwidth and the transform's response follow from the coefficients
// (WindowSums, Window::response), so a new window is one row here.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "windows/window.h"

// A window's one parameter (Kaiser's beta); name null for none.
struct WindowParameter {
    const char* name = nullptr;   // "BETA", as the command line writes it
    const char* label = nullptr;  // "beta", as the plots write it
    double fallback = 0.0;        // taken when the name comes without it
    double lowest = 0.0, highest = 0.0;
    bool given() const { return name != nullptr; }
};

struct WindowRow {
    const char* name;         // "kaiser"
    const char* displayName;  // "Kaiser"
    const char* scipyName;    // scipy.signal.get_window's name: "boxcar" for rect
    WindowParameter parameter;
    // The n symmetric coefficients (the last equals the first).
    std::vector<double> (*coefficients)(double parameter, int n);
    // Half the width of the main lobe in bins (from the peak to its first
    // zero): tones closer than about twice this merge into one.
    double (*mainLobeBins)(double parameter);
};

using WindowTable = std::span<const WindowRow>;

// hann, hamming, blackman, blackman-harris, flattop, rect, kaiser.
WindowTable windowTable();

struct WindowChoice {
    const WindowRow* row = &windowTable().front();  // Hann
    double parameter = 0.0;                         // the row's, if it takes one

    // "hann", "kaiser:8.6", ... as the command line takes it.
    std::string name() const;
    // "Hann", "Kaiser (beta 8.6)", ... as the summary and the plots show it.
    std::string displayName() const;
};

// Reads NAME or NAME:PARAMETER of a row of table; false for anything else
// (an unknown name, a parameter the row does not take or out of its range).
bool parseWindow(const std::string& text, WindowChoice& choice, WindowTable table = windowTable());
// "hann, hamming, ... or kaiser[:BETA]", for help and error texts.
std::string windowNames(WindowTable table = windowTable());
// "BETA from 0 to 100", the parameters' ranges for error texts.
std::string windowParameterRanges(WindowTable table = windowTable());
// "BETA from 0 to 100, default 8.6", for the help.
std::string windowParameterHelp(WindowTable table = windowTable());

// The n coefficients (n >= 1), symmetric, as the library's Hann window is;
// periodic ones (scipy's fftbins=True) are the first n of n + 1 symmetric ones.
std::vector<double> windowCoefficients(const WindowChoice& choice, int n, bool symmetric = true);

// What the levels need of a window: its sum sets the level of a tone
// (coherent gain sum/n), its sum of squares that of noise.
struct WindowSums {
    double sum = 0.0;
    double squareSum = 0.0;
    int size = 0;
    double coherentGain() const { return sum / size; }
    // Equivalent noise bandwidth in bins.
    double enbw() const { return size * squareSum / (sum * sum); }
};

// The sums of the coefficients as the analysis applies them: rounded to
// single precision first.
WindowSums windowSums(const std::vector<float>& coefficients);

double mainLobeBins(const WindowChoice& choice);

// The analysis window of `length` samples (3 or more) with its main lobe's
// half width and its width 6 dB down; null when out of memory.
std::unique_ptr<Window> makeWindow(const WindowChoice& choice, int length);
