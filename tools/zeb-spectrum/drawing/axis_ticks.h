// Round values for tick marks and their labels.
#pragma once

#include <string>
#include <vector>

// A tick value with enough decimals to tell it from its neighbours `step` away.
std::string formatNumber(double value, double step);

// Ticks at 1, 2 or 5 times a power of ten, about `wanted` of them.
std::vector<double> niceTicks(double lo, double hi, int wanted, double* stepOut = nullptr);

// Frequencies in Hz, or in kHz when the axis goes past 5 kHz.
bool frequencyInKilohertz(double fmax);
std::string frequencyLabel(double hz, bool kilohertz, double step);
// Seconds, or minutes:seconds on long axes.
std::string timeLabel(double seconds, double step);

// The ticks of a time axis from start to start + duration seconds, about
// wanted of them: steps of 1, 2 or 5 times a power of ten below a minute,
// then of 1, 2, 5, 10, 15, 20 or 30 minutes, or whole hours. Their labels
// are seconds on an axis that stays below a minute, and otherwise
// [h:]mm:ss (with the step's decimals), so that a part late in a file reads
// as the whole file's axis does ("14:10").
struct TimeTick {
    double seconds;
    std::string label;
};
struct TimeTicks {
    std::vector<TimeTick> ticks;
    bool clock = false;  // labels as [h:]mm:ss
};
TimeTicks timeTicks(double start, double duration, int wanted);
