/*
 * Chooses round tick steps for value and time axes and turns tick values into text. The step comes
 * first and governs the rest: ticks are its multiples inside the range, and the number of decimals
 * in a label is derived from it. A label therefore has to be given the step its ticks were made
 * with. timeTicks borrows the step of niceTicks for close ticks and picks from its own list of
 * minutes for wide ones.
 */
#include "axis_ticks.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

std::string formatNumber(double value, double step) {
    // Enough decimals to tell neighbouring ticks apart.
    int decimals = 0;
    // A step of 0.5 needs one decimal and 0.25 needs two; the tolerance absorbs binary rounding
    // error.
    while (decimals < 4 && fabs(step * pow(10.0, decimals) - round(step * pow(10.0, decimals))) > 1e-6)
        ++decimals;
    char text[64];
    // A tick that misses zero by rounding error, say -1e-17, would otherwise print as "-0".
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
        // For 0 to 22050 with 8 wanted, raw is 2756.25 and power 1000, so m = 5 is the first to
        // reach it: step 5000.
        if (step >= raw) break;
    }
    // The slack keeps end ticks that rounding pushes just outside the range.
    for (double t = ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step) ticks.push_back(t);
    if (stepOut != nullptr) *stepOut = step;
    return ticks;
}

bool frequencyInKilohertz(double fmax) { return fmax > 5000.0; }

std::string frequencyLabel(double hz, bool kilohertz, double step) {
    return kilohertz ? formatNumber(hz / 1000.0, step / 1000.0) : formatNumber(hz, step);
}

TimeTicks timeTicks(double start, double duration, int wanted) {
    TimeTicks out;
    if (!(duration > 0.0)) return out;
    const double raw = duration / std::max(1, wanted);
    double step = 1.0;
    if (raw <= 60.0) {
        // Only the step is used; the returned ticks are dropped.
        niceTicks(start, start + duration, std::max(1, wanted), &step);
    } else {
        step = 0.0;
        for (double minutes : {1.0, 2.0, 5.0, 10.0, 15.0, 20.0, 30.0, 60.0})
            if (minutes * 60.0 >= raw) {
                step = minutes * 60.0;
                break;
            }
        if (step == 0.0) step = 3600.0 * ceil(raw / 3600.0);
    }
    out.clock = start + duration >= 60.0;
    int decimals = 0;
    while (decimals < 3 && fabs(step * pow(10.0, decimals) - round(step * pow(10.0, decimals))) > 1e-6) ++decimals;
    for (double t = ceil(start / step - 1e-9) * step; t <= start + duration + step * 1e-9; t += step) {
        TimeTick tick{t, {}};
        if (!out.clock) {
            tick.label = formatNumber(t, step);
        } else {
            const double scale = pow(10.0, decimals);
            // Rounding before the split lets seconds carry: at whole-second steps 119.9996 becomes
            // 2:00, not 1:60.
            const double rounded = round(t * scale) / scale;
            const long long minutes = static_cast<long long>(floor(rounded / 60.0 + 1e-9));
            char seconds[32];
            snprintf(seconds, sizeof seconds, "%0*.*f", decimals > 0 ? 3 + decimals : 2, decimals,
                     std::max(0.0, rounded - 60.0 * static_cast<double>(minutes)));
            char text[64];
            if (start + duration >= 3600.0)
                snprintf(text, sizeof text, "%lld:%02lld:%s", minutes / 60, minutes % 60, seconds);
            else
                snprintf(text, sizeof text, "%lld:%s", minutes, seconds);
            tick.label = text;
        }
        out.ticks.push_back(std::move(tick));
    }
    return out;
}

std::string timeLabel(double seconds, double step) {
    if (step < 60.0) return formatNumber(seconds, step);
    const long total = lround(seconds);
    char text[32];
    snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}
