// The averaged spectrum as a bar chart of text on stdout.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "frequency_scale.h"

// codes: display codes (0..255 for bottom..top in unit, "dBFS" or "dB/Hz")
// of the bins shown, firstBin on, binHz apart, on the scale's axis.
void printTerminalChart(FILE* out, const std::vector<uint8_t>& codes, double bottom, double top,
                        const FrequencyScale& scale, double binHz, int firstBin, const std::string& unit);
