// matplotlib's perceptual colour maps, 256 entries of 0x00RRGGBB each, from
// dark (quiet) to bright (loud).
#pragma once

#include <stdint.h>

extern const uint32_t kInfernoTable[256];
extern const uint32_t kMagmaTable[256];
extern const uint32_t kViridisTable[256];
