#include "windows/window_table.h"

#include <HalvoZEB.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>

namespace {

constexpr double kPi = 3.14159265358979323846;

// a0 - a1 cos(x) + a2 cos(2x) - ..., x running from 0 to 2 pi over the block.
std::vector<double> cosineSum(std::initializer_list<double> terms, int n) {
    std::vector<double> w(static_cast<size_t>(n), 0.0);
    const double span = n > 1 ? n - 1 : 1;
    for (int i = 0; i < n; ++i) {
        double sign = 1.0, value = 0.0;
        int k = 0;
        for (double a : terms) {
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
    for (int k = 1; k < 1000 && term > sum * 1e-17; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

std::vector<double> kaiser(double beta, int n) {
    std::vector<double> w(static_cast<size_t>(n), 1.0);
    if (n == 1) return w;
    const double scale = besselI0(beta);
    for (int i = 0; i < n; ++i) {
        const double r = 2.0 * i / (n - 1) - 1.0;
        w[i] = besselI0(beta * sqrt(fmax(0.0, 1.0 - r * r))) / scale;
    }
    return w;
}

// The library's own Hann window: zebcWinHann on a block of ones. Empty
// when out of memory.
std::vector<double> libraryHann(double, int n) {
    std::vector<double> w(static_cast<size_t>(n), 0.0);
    // The library's window needs three points; two are its two zero ends.
    if (n < 3) return w;
    std::unique_ptr<FloatComplex, decltype(&zebFree)> block(zebcMalloc(n), zebFree);
    if (!block) return {};
    zebcbSet(1.0f, 0.0f, block.get(), n);
    zebcWinHann(block.get(), n);
    for (int i = 0; i < n; ++i) w[i] = block.get()[i].re;
    return w;
}

// The flat top is MATLAB's and scipy's: under 0.01 dB of scalloping.
constexpr WindowRow kRows[] = {
    // The lobe reaches the transform's first zeros two bins out and is two
    // bins wide 6 dB down.
    {"hann", "Hann", "hann", {}, libraryHann, [](double) { return 2.0; }},
    {"hamming", "Hamming", "hamming", {},
     [](double, int n) { return cosineSum({0.54, 0.46}, n); }, [](double) { return 2.0; }},
    {"blackman", "Blackman", "blackman", {},
     [](double, int n) { return cosineSum({0.42, 0.5, 0.08}, n); }, [](double) { return 3.0; }},
    {"blackman-harris", "Blackman-Harris", "blackmanharris", {},
     [](double, int n) { return cosineSum({0.35875, 0.48829, 0.14128, 0.01168}, n); },
     [](double) { return 4.0; }},
    {"flattop", "flat-top", "flattop", {},
     [](double, int n) { return cosineSum({0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}, n); },
     [](double) { return 5.0; }},
    {"rect", "rectangular", "boxcar", {},
     [](double, int n) { return std::vector<double>(static_cast<size_t>(n), 1.0); }, [](double) { return 1.0; }},
    // 8.6: about Blackman's main lobe and sidelobes.
    {"kaiser", "Kaiser", "kaiser", {"BETA", "beta", 8.6, 0.0, 100.0}, kaiser,
     [](double beta) { return sqrt(1.0 + beta * beta / (kPi * kPi)); }},
};

std::string formatted(const char* format, double value) {
    char text[64];
    snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

WindowTable windowTable() { return kRows; }

std::string WindowChoice::name() const {
    if (!row->parameter.given()) return row->name;
    return row->name + formatted(":%g", parameter);
}

std::string WindowChoice::displayName() const {
    if (!row->parameter.given()) return row->displayName;
    return row->displayName + (" (" + std::string(row->parameter.label)) + formatted(" %g)", parameter);
}

bool parseWindow(const std::string& text, WindowChoice& choice, WindowTable table) {
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    for (const WindowRow& row : table) {
        if (name != row.name) continue;
        const WindowParameter& parameter = row.parameter;
        if (colon == std::string::npos) {
            choice.row = &row;
            choice.parameter = parameter.fallback;
            return true;
        }
        const std::string given = text.substr(colon + 1);
        if (!parameter.given() || given.empty()) return false;
        char* end = nullptr;
        const double value = strtod(given.c_str(), &end);
        if (*end != '\0' || !(value >= parameter.lowest && value <= parameter.highest)) return false;
        choice.row = &row;
        choice.parameter = value;
        return true;
    }
    return false;
}

std::string windowNames(WindowTable table) {
    std::string names;
    for (size_t i = 0; i < table.size(); ++i) {
        if (i > 0) names += i + 1 == table.size() ? " or " : ", ";
        names += table[i].name;
        if (table[i].parameter.given()) names += std::string("[:") + table[i].parameter.name + "]";
    }
    return names;
}

namespace {

// "BETA from 0 to 100" of each row that takes a parameter, "; " between
// them, with ", default 8.6" after each if asked.
std::string parameterTexts(WindowTable table, bool withDefault) {
    std::string text;
    for (const WindowRow& row : table) {
        const WindowParameter& parameter = row.parameter;
        if (!parameter.given()) continue;
        if (!text.empty()) text += withDefault ? "; " : ", ";
        text += parameter.name + formatted(" from %g", parameter.lowest) + formatted(" to %g", parameter.highest);
        if (withDefault) text += formatted(", default %g", parameter.fallback);
    }
    return text;
}

}  // namespace

std::string windowParameterRanges(WindowTable table) { return parameterTexts(table, false); }

std::string windowParameterHelp(WindowTable table) { return parameterTexts(table, true); }

std::vector<double> windowCoefficients(const WindowChoice& choice, int n, bool symmetric) {
    if (n < 1) return {};
    // One point is the window's peak, as scipy has it.
    if (n == 1) return {1.0};
    if (symmetric) return choice.row->coefficients(choice.parameter, n);
    std::vector<double> w = choice.row->coefficients(choice.parameter, n + 1);
    if (!w.empty()) w.pop_back();
    return w;
}

WindowSums windowSums(const std::vector<float>& coefficients) {
    WindowSums sums;
    sums.size = static_cast<int>(coefficients.size());
    for (float c : coefficients) {
        sums.sum += c;
        sums.squareSum += static_cast<double>(c) * c;
    }
    return sums;
}

double mainLobeBins(const WindowChoice& choice) { return choice.row->mainLobeBins(choice.parameter); }

std::unique_ptr<Window> makeWindow(const WindowChoice& choice, int length) {
    const std::vector<double> coefficients = windowCoefficients(choice, length);
    if (coefficients.empty()) return nullptr;
    const std::vector<float> values(coefficients.begin(), coefficients.end());
    auto window = std::make_unique<Window>(choice.name(), values.data(), length, mainLobeBins(choice));
    if (!window->ok()) window.reset();
    return window;
}
