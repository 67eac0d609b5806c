// The built-in signal shown when no input is given: two tones and a little
// noise, one block long, at a nominal 48 kHz.
#pragma once

#include <memory>

#include "audio/sample_source.h"

constexpr double kDemoRate = 48000.0;

std::unique_ptr<SampleSource> demoSignal(int samples);
