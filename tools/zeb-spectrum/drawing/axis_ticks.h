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
