// The averaged spectrum as a bar chart of text on stdout.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

// codes: display codes (0..255 for bottom..top in unit, "dBFS" or "dB/Hz") of the bins shown,
// which span fmin..fmax Hz.
void printTerminalChart(FILE* out, const std::vector<uint8_t>& codes, double bottom, double top, double fmin,
                        double fmax, const std::string& unit);
