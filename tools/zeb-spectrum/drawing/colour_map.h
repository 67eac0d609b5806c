// The spectrogram's colours: 256 steps from quiet to loud, taken from a
// perceptual map (inferno, the default, magma, viridis) or grey.
#pragma once

#include <stdint.h>

#include <string>

enum class ColourMap { Inferno, Viridis, Magma, Gray };

// Reads inferno|viridis|magma|gray; false for anything else.
bool parseColourMap(const std::string& text, ColourMap& map);
const char* colourMapName(ColourMap map);

// 0x00RRGGBB for display code 0..255.
uint32_t colourOf(ColourMap map, uint8_t code);
