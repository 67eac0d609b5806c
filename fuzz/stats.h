// Largest errors seen per export and tier, printed when the fuzzer exits, so
// that a run documents how close to their bounds the tiers come.
#pragma once

#include "input.h"

namespace zebfuzz {

void noteUlps(Op op, int tier, double ulps);
void noteRelative(Op op, int tier, double relative);
void noteCall(Op op, int tier);
void printStats();

}  // namespace zebfuzz
