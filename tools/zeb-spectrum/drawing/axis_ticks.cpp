#include "axis_ticks.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

std::string formatNumber(double value, double step) {
    // Enough decimals to tell neighbouring ticks apart.
    int decimals = 0;
    while (decimals < 4 && fabs(step * pow(10.0, decimals) - round(step * pow(10.0, decimals))) > 1e-6)
        ++decimals;
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, fabs(value) < step * 1e-6 ? 0.0 : value);
    return text;
}

std::vector<double> niceTicks(double lo, double hi, int wanted, double* stepOut) {
    std::vector<double> ticks;
    if (!(hi > lo)) return ticks;
    const double raw = (hi - lo) / std::max(1, wanted);
    const double power = pow(10.0, floor(log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= raw) break;
    }
    for (double t = ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step) ticks.push_back(t);
    if (stepOut != nullptr) *stepOut = step;
    return ticks;
}

bool frequencyInKilohertz(double fmax) { return fmax > 5000.0; }

std::string frequencyLabel(double hz, bool kilohertz, double step) {
    return kilohertz ? formatNumber(hz / 1000.0, step / 1000.0) : formatNumber(hz, step);
}

std::string timeLabel(double seconds, double step) {
    if (step < 60.0) return formatNumber(seconds, step);
    const long total = lround(seconds);
    char text[32];
    snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}
