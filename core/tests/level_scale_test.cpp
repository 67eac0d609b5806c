// The level scales: one dB step for powers and magnitudes, the floor, the
// density offsets and the display codes.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "levels/level_scale.h"

namespace {

// Feeds the same levels through both conversions, as magnitudes and as their squares, from 0 dB
// down to about -194 dB, just above the -200 dB floor.
TEST(LevelScale, PowersAndMagnitudesReadTheSameLevels) {
    const std::vector<float> magnitudes = {1.0f, 0.5f, 1e-3f, 3.1622776e-6f, 2e-10f};
    std::vector<double> powers;
    // Widened before multiplying, so the square carries no float rounding into the comparison.
    for (float m : magnitudes) powers.push_back(static_cast<double>(m) * m);
    // amplitudesToDecibels overwrites its input, so it works on a copy and `magnitudes` stays
    // intact for the expected values.
    std::vector<float> fromMagnitudes(magnitudes), fromPowers(magnitudes.size());
    amplitudesToDecibels(fromMagnitudes.data(), static_cast<int>(magnitudes.size()));
    powersToDecibels(powers.data(), fromPowers.data(), static_cast<int>(powers.size()));
    for (size_t i = 0; i < magnitudes.size(); ++i) {
        EXPECT_NEAR(fromMagnitudes[i], 20.0 * log10(magnitudes[i]), 1e-4) << i;
        EXPECT_NEAR(fromPowers[i], fromMagnitudes[i], 1e-4) << i;
    }
    EXPECT_EQ(fromMagnitudes[0], 0.0f);
}

TEST(LevelScale, BelowTheFloorReadsTheFloor) {
    std::vector<float> magnitudes = {0.0f, 1e-20f, kFloorAmplitude};
    // As a power, 1e-20 is the floor itself (10 log10 gives -200 dB); zero and 1e-45 lie below it
    // and must come out finite at the same level.
    std::vector<double> powers = {0.0, 1e-45, 1e-20};
    std::vector<float> levels(3);
    amplitudesToDecibels(magnitudes.data(), 3);
    powersToDecibels(powers.data(), levels.data(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(magnitudes[i], -200.0f, 1e-3) << i;
        EXPECT_NEAR(levels[i], -200.0f, 1e-3) << i;
    }
}

TEST(LevelScale, DensityOfTheRectangularWindow) {
    // S1 = n, S2 = n: interior n / (2 rate), edges n / rate.
    WindowSums sums;
    sums.sum = 1024.0;
    sums.squareSum = 1024.0;
    sums.size = 1024;
    const DensityOffset offset = densityOffset(sums, 48000.0);
    // 1024 / 96000 is about -19.72 dB; the edge bins stand 3.01 dB higher.
    EXPECT_NEAR(offset.interior, 10.0 * log10(1024.0 / 96000.0), 1e-12);
    EXPECT_NEAR(offset.edge - offset.interior, 10.0 * log10(2.0), 1e-12);
    // Starting from 0 dB, each level ends up as the offset that was added to it.
    std::vector<float> levels(5, 0.0f);
    // Bins 0..4 of a spectrum of 5: both edges are in.
    toDensity(offset, levels.data(), 0, 5, 5);
    EXPECT_FLOAT_EQ(levels[0], static_cast<float>(offset.edge));
    EXPECT_FLOAT_EQ(levels[2], static_cast<float>(offset.interior));
    EXPECT_FLOAT_EQ(levels[4], static_cast<float>(offset.edge));
    // Bins 1..3 of 5: no edge.
    std::vector<float> inner(3, 0.0f);
    toDensity(offset, inner.data(), 1, 3, 5);
    for (float v : inner) EXPECT_FLOAT_EQ(v, static_cast<float>(offset.interior));
}

TEST(LevelScale, CodesAndRows) {
    const std::vector<float> levels = {-130.0f, -120.0f, -60.0f, 0.0f, 10.0f};
    std::vector<float> scratch(levels.size());
    std::vector<uint8_t> codes(levels.size());
    // The range runs from -120 dB up over 120 dB: -60 dB is halfway, 127.5, and rounds to 128,
    // while levels outside clamp to 0 or 255.
    levelsToCodes(levels.data(), 5, -120.0f, 120.0f, scratch.data(), codes.data());
    EXPECT_EQ(codes, (std::vector<uint8_t>{0, 0, 128, 255, 255}));
    std::vector<int16_t> rows(levels.size());
    // Row 0 is 0 dB and 240 rows span 120 dB, two rows per dB downwards. Rows aren't clamped: -130
    // dB gives 260 and 10 dB gives -20.
    levelsToRows(levels.data(), 5, 0.0f, 120.0f, 240.0f, scratch.data(), rows.data());
    EXPECT_EQ(rows, (std::vector<int16_t>{260, 240, 120, 0, -20}));
}

}  // namespace
