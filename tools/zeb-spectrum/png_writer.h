// Writes an 8-bit RGB image as PNG.
#pragma once

#include <stdint.h>

// Returns true when the file was written.
bool writePng(const char* path, int width, int height, const uint8_t* rgb);
