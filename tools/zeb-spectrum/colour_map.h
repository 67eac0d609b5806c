// The spectrogram's colours: 256 steps from black through purple and red to
// pale yellow, brighter for louder, in the manner of audio editors.
#pragma once

#include <stdint.h>

// 0x00RRGGBB for display code 0..255.
uint32_t colourOf(uint8_t code);
