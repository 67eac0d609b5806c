/*
 * Turns a command-line window name into a WindowChoice, and that choice into coefficients, level
 * sums or a ready Window. The table kNames serves both parsing and printing, so the two agree on
 * spelling. Coefficients are computed in double precision and rounded to float only when
 * makeWindow builds the Window. Hann is the exception: its values come from the library's
 * single-precision routine.
 */
#include "window_function.h"

#include <HalvoZEB.h>
#include <math.h>
#include <stdlib.h>

#include <memory>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Named {
    const char* name;
    WindowKind kind;
};
constexpr Named kNames[] = {
    {"hann", WindowKind::Hann},         {"hamming", WindowKind::Hamming},
    {"blackman", WindowKind::Blackman}, {"blackman-harris", WindowKind::BlackmanHarris},
    {"flattop", WindowKind::Flattop},   {"rect", WindowKind::Rect},
    {"kaiser", WindowKind::Kaiser},
};

// a0 - a1 cos(x) + a2 cos(2x) - ..., x running from 0 to 2 pi over the block.
std::vector<double> cosineSum(std::initializer_list<double> terms, int n) {
    std::vector<double> w(static_cast<size_t>(n), 0.0);
    // A single sample would otherwise give 0/0; with a span of 1 every cosine is 1.
    const double span = n > 1 ? n - 1 : 1;
    for (int i = 0; i < n; ++i) {
        double sign = 1.0, value = 0.0;
        int k = 0;
        for (double a : terms) {
            // For Hamming with n = 5, i = 0 gives 0.54 - 0.46 = 0.08, i = 2 gives 0.54 + 0.46 = 1,
            // and i = 4 returns to 0.08.
            value += sign * a * cos(2.0 * kPi * k * i / span);
            sign = -sign;
            ++k;
        }
        w[i] = value;
    }
    return w;
}

// The modified Bessel function of order 0; its series converges for every
// argument the Kaiser window meets (up to beta = 100) in a few hundred terms.
double besselI0(double x) {
    double term = 1.0, sum = 1.0;
    const double q = x * x / 4.0;
    // Each term follows from the last by a factor q / k², which avoids separate powers and
    // factorials. For x = 2, q is 1 and the sum runs 1, 2, 2.25, 2.278. The loop ends once a term
    // is too small to change the double sum.
    for (int k = 1; k < 1000 && term > sum * 1e-17; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

std::vector<double> kaiser(double beta, int n) {
    std::vector<double> w(static_cast<size_t>(n), 1.0);
    // The position formula below divides by n - 1.
    if (n == 1) return w;
    const double scale = besselI0(beta);
    for (int i = 0; i < n; ++i) {
        // r runs from -1 to 1: for n = 5 it is -1, -0.5, 0, 0.5, 1. The centre comes out as 1 and
        // the ends as 1 / I0(beta). The fmax keeps rounding from handing sqrt a negative number.
        const double r = 2.0 * i / (n - 1) - 1.0;
        w[i] = besselI0(beta * sqrt(fmax(0.0, 1.0 - r * r))) / scale;
    }
    return w;
}

std::vector<double> libraryHann(int n) {
    std::vector<double> w(static_cast<size_t>(n), 0.0);
    std::unique_ptr<FloatComplex, decltype(&zebFree)> block(zebcMalloc(n), zebFree);
    // An empty vector reports the failed allocation.
    if (!block) return {};
    zebcbSet(1.0f, 0.0f, block.get(), n);
    zebcWinHann(block.get(), n);
    for (int i = 0; i < n; ++i) w[i] = block.get()[i].re;
    return w;
}

}  // namespace

std::string WindowChoice::name() const {
    for (const Named& named : kNames)
        if (named.kind == kind) {
            if (kind != WindowKind::Kaiser) return named.name;
            char text[48];
            // %g keeps six significant digits, so a longer beta is shortened in the printed name.
            snprintf(text, sizeof text, "kaiser:%g", beta);
            return text;
        }
    return "?";
}

std::string WindowChoice::displayName() const {
    switch (kind) {
        case WindowKind::Hann: return "Hann";
        case WindowKind::Hamming: return "Hamming";
        case WindowKind::Blackman: return "Blackman";
        case WindowKind::BlackmanHarris: return "Blackman-Harris";
        case WindowKind::Flattop: return "flat-top";
        case WindowKind::Rect: return "rectangular";
        case WindowKind::Kaiser: {
            char text[48];
            snprintf(text, sizeof text, "Kaiser (beta %g)", beta);
            return text;
        }
    }
    return "?";
}

// Matching is exact and case-sensitive. The choice may already be modified when this returns
// false: "hann:3" sets Hann and the default beta before it is refused.
bool parseWindow(const std::string& text, WindowChoice& choice) {
    std::string name = text;
    std::string parameter;
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        name = text.substr(0, colon);
        parameter = text.substr(colon + 1);
    }
    for (const Named& named : kNames) {
        if (name != named.name) continue;
        choice.kind = named.kind;
        choice.beta = kDefaultKaiserBeta;
        if (colon == std::string::npos) return true;
        // strtod would read an empty parameter as 0 and stop at its terminator, so "kaiser:" has
        // to be refused here.
        if (named.kind != WindowKind::Kaiser || parameter.empty()) return false;
        char* end = nullptr;
        const double beta = strtod(parameter.c_str(), &end);
        // Trailing text such as "8.6x" fails the first test. The negated range also rejects NaN,
        // for which both comparisons are false.
        if (*end != '\0' || !(beta >= 0.0 && beta <= kMaxKaiserBeta)) return false;
        choice.beta = beta;
        return true;
    }
    return false;
}

const char* windowNames() { return "hann, hamming, blackman, blackman-harris, flattop, rect or kaiser[:BETA]"; }

std::vector<double> windowCoefficients(const WindowChoice& choice, int n) {
    switch (choice.kind) {
        case WindowKind::Hann: return libraryHann(n);
        case WindowKind::Hamming: return cosineSum({0.54, 0.46}, n);
        case WindowKind::Blackman: return cosineSum({0.42, 0.5, 0.08}, n);
        case WindowKind::BlackmanHarris: return cosineSum({0.35875, 0.48829, 0.14128, 0.01168}, n);
        // The flat top of MATLAB and scipy: under 0.01 dB of scalloping.
        case WindowKind::Flattop:
            return cosineSum({0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}, n);
        case WindowKind::Rect: return std::vector<double>(static_cast<size_t>(n), 1.0);
        case WindowKind::Kaiser: return kaiser(choice.beta, n);
    }
    return {};
}

WindowSums windowSums(const std::vector<float>& coefficients) {
    WindowSums sums;
    sums.size = static_cast<int>(coefficients.size());
    for (float c : coefficients) {
        sums.sum += c;
        // Widening before the multiply keeps the square from being rounded to float.
        sums.squareSum += static_cast<double>(c) * c;
    }
    return sums;
}

double mainLobeBins(const WindowChoice& choice) {
    switch (choice.kind) {
        case WindowKind::Rect: return 1.0;
        case WindowKind::Hann:
        case WindowKind::Hamming: return 2.0;
        case WindowKind::Blackman: return 3.0;
        case WindowKind::BlackmanHarris: return 4.0;
        case WindowKind::Flattop: return 5.0;
        // Beta 0 gives 1, the same as Rect, and 8.6 gives about 2.91, close to Blackman's 3.
        case WindowKind::Kaiser: return sqrt(1.0 + choice.beta * choice.beta / (kPi * kPi));
    }
    return 2.0;
}

std::unique_ptr<Window> makeWindow(const WindowChoice& choice, int length) {
    if (choice.kind == WindowKind::Hann) return Window::hann(length);
    const std::vector<double> coefficients = windowCoefficients(choice, length);
    // Window sums the values it is given, so its totals describe the rounded coefficients.
    const std::vector<float> values(coefficients.begin(), coefficients.end());
    auto window = std::make_unique<Window>(choice.name(), values.data(), length, mainLobeBins(choice));
    if (!window->ok()) window.reset();
    return window;
}
