// The source-unit texts that the error reports carry, one table for every
// subsystem. The texts are the library's historical unit names, not file
// names: the magnitude reports as "zebcvrts" like the conversion, and its
// square-root stage as "zebvec" like the thresholds.
#pragma once

namespace zeb::units {

constexpr const char kArith[] = "zebarith";         // fill, copy, arithmetic
constexpr const char kVec[] = "zebvec";             // thresholds, extrema, the magnitude's roots
constexpr const char kCvrt[] = "zebcvrts";          // conversion and the magnitude
constexpr const char kWindow[] = "zebwin";          // Hann window
constexpr const char kLog[] = "zeblg";              // base-10 logarithm
constexpr const char kExp[] = "zeblnexp";           // exponential
constexpr const char kFft[] = "zebffts";            // FFT entry

}  // namespace zeb::units
