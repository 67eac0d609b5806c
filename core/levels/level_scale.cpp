#include "levels/level_scale.h"

#include <HalvoZEB.h>
#include <math.h>

#include <algorithm>

namespace {

// The one dB step: values below floor read as it, then perDecade log10.
void toDecibels(float* values, int count, float floor, float perDecade) {
    zebsbThresh1(values, count, floor, THRESH_LT);
    zebsbLg1(values, count);
    zebsbMpy1(perDecade, values, count);
}

}  // namespace

void amplitudesToDecibels(float* values, int count) { toDecibels(values, count, kFloorAmplitude, 20.0f); }

void powersToDecibels(const double* powers, float* levels, int count) {
    // Powers past the range of a float (samples far beyond full scale) go
    // to dB in double.
    constexpr double kFloorPower = static_cast<double>(kFloorAmplitude) * kFloorAmplitude;
    if (count > 0 && *std::max_element(powers, powers + count) > 1e30) {
        for (int k = 0; k < count; ++k) levels[k] = static_cast<float>(10.0 * log10(std::max(powers[k], kFloorPower)));
        return;
    }
    for (int k = 0; k < count; ++k) levels[k] = static_cast<float>(powers[k]);
    toDecibels(levels, count, kFloorAmplitude * kFloorAmplitude, 10.0f);
}

DensityOffset densityOffset(const WindowSums& sums, double rate) {
    // Interior: 2|X|^2 / (rate S2) over (2|X| / S1)^2 = S1^2 / (2 rate S2).
    // Edges: |X|^2 / (rate S2) over (|X| / S1)^2 = S1^2 / (rate S2).
    const double ratio = sums.sum * sums.sum / (rate * sums.squareSum);
    DensityOffset offset;
    offset.interior = 10.0 * log10(ratio / 2.0);
    offset.edge = 10.0 * log10(ratio);
    return offset;
}

void toDensity(const DensityOffset& offset, float* levels, int first, int count, int bins) {
    zebsbAdd1(static_cast<float>(offset.interior), levels, count);
    for (int k : {0, bins - 1})
        if (k >= first && k < first + count) levels[k - first] += static_cast<float>(offset.edge - offset.interior);
}

std::string levelUnit(bool density) { return density ? "dB re 1 FS\xC2\xB2/Hz" : "dBFS"; }
std::string levelShortUnit(bool density) { return density ? "dB/Hz" : "dBFS"; }

void levelsToCodesInPlace(float* levels, int count, float bottom, float range, uint8_t* codes) {
    zebsbSub1(bottom, levels, count);
    zebsbMpy1(255.0f / range, levels, count);
    zebsbFloatToInt(levels, codes, count, 8, CVRT_ROUND_NEAREST | CVRT_UNSIGNED | CVRT_SATURATE);
}

void levelsToCodes(const float* levels, int count, float bottom, float range, float* scratch, uint8_t* codes) {
    zebsbCopy(levels, scratch, count);
    levelsToCodesInPlace(scratch, count, bottom, range, codes);
}

void levelsToRows(const float* levels, int count, float top, float range, float height, float* scratch,
                  int16_t* rows) {
    zebsbCopy(levels, scratch, count);
    zebsbSub1(top, scratch, count);
    zebsbMpy1(-height / range, scratch, count);
    zebsbFloatToInt(scratch, rows, count, 16, CVRT_ROUND_NEAREST | CVRT_SATURATE);
}
