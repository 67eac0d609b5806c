// The averaged spectrum as a bar chart of text on stdout.
#pragma once

#include <stdint.h>

#include <vector>

// codes: display codes (0..255 for bottom..top dBFS) of the bins shown,
// which span fmin..fmax Hz.
void printTerminalChart(const std::vector<uint8_t>& codes, double bottom, double top, double fmin, double fmax);
