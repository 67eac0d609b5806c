// What the terminal shows of a run before its results: the library and the
// tier it bound (for the demo), the input, the part analysed and the
// analysis's settings.
#pragma once

#include "run.h"

void printRunHeader(const Run& run);
