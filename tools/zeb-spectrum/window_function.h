// The analysis windows: their names on the command line, their
// coefficients in double precision and the sums that set the levels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "window.h"

enum class WindowKind { Hann, Hamming, Blackman, BlackmanHarris, Flattop, Rect, Kaiser };

struct WindowChoice {
    WindowKind kind = WindowKind::Hann;
    double beta = 8.6;  // Kaiser only: about Blackman's main lobe and sidelobes

    // "hann", "kaiser:8.6", ... as the command line takes it.
    std::string name() const;
    // "Hann", "Kaiser (beta 8.6)", ... as the summary and the plots show it.
    std::string displayName() const;
};

constexpr double kDefaultKaiserBeta = 8.6;
constexpr double kMaxKaiserBeta = 100.0;

// Reads hann|hamming|blackman|blackman-harris|flattop|rect|kaiser[:BETA];
// false for anything else.
bool parseWindow(const std::string& text, WindowChoice& choice);
// The names the command line accepts, for help and error texts.
const char* windowNames();

// The n coefficients, symmetric (the last equals the first), as the
// library's Hann window is. Hann comes from the library itself
// (zebcWinHann on a block of ones), the others from their formulas.
std::vector<double> windowCoefficients(const WindowChoice& choice, int n);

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

// Half the width of the main lobe in bins (from the peak to its first
// zero): tones closer than about twice this merge into one.
double mainLobeBins(const WindowChoice& choice);

// The analysis window of `length` samples (3 or more): Hann the library's
// own, the others from their coefficients, each with its main lobe's half
// width; null when out of memory.
std::unique_ptr<Window> makeWindow(const WindowChoice& choice, int length);
