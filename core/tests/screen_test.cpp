// The screen that reading runs over every stream: samples that are not
// finite, beyond full scale, and at full scale in runs of three or more,
// counted as a plain loop over the samples counts them, however the source
// cuts its reads; and blocks of huge samples, scaled on their way through
// the chain, read their level.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "analysis/analysis.h"

namespace {

// One stream from memory, handed out in reads of at most `most`.
class PieceSource final : public SampleSource {
public:
    PieceSource(std::vector<float> samples, float fullScale, int64_t most)
        : samples_(std::move(samples)), most_(most) {
        info_.rate = 8000.0;
        info_.channels = 1;
        info_.frames = info_.headerFrames = static_cast<int64_t>(samples_.size());
        info_.fullScale = fullScale;
    }
    const AudioInfo& info() const override { return info_; }
    int outputs() const override { return 1; }
    int channelOf(int) const override { return 1; }
    int64_t read(float* const* dst, int64_t frames) override {
        const int64_t count = std::min({frames, most_, info_.frames - at_});
        std::copy_n(samples_.begin() + at_, count, dst[0]);
        at_ += count;
        return count;
    }
    bool selectFrames(int64_t, int64_t, int64_t) override { return false; }

private:
    std::vector<float> samples_;
    AudioInfo info_;
    int64_t most_, at_ = 0;
};

// The counts, sample by sample.
Damage counted(const std::vector<float>& x, float full) {
    Damage d;
    int64_t run = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const float a = std::fabs(x[i]);
        if (std::isnan(x[i]) || std::isinf(x[i])) {
            if (d.count++ == 0) d.firstFrame = static_cast<int64_t>(i);
            run = 0;
        } else if (a > 1.0f) {
            if (d.overCount++ == 0) d.overFirstFrame = static_cast<int64_t>(i);
            d.loudest = std::max(d.loudest, a);
            run = 0;
        } else if (a >= full) {
            ++run;
            if (run >= kClippedRun) {
                if (d.clippedCount == 0) d.clippedFirstFrame = static_cast<int64_t>(i) - (kClippedRun - 1);
                d.clippedCount += run == kClippedRun ? kClippedRun : 1;
            }
        } else {
            run = 0;
        }
    }
    return d;
}

// Samples drawn from a few kinds, so that runs, gaps and damage fall on
// every side of every read's edge.
std::vector<float> drawn(uint32_t seed, float full, size_t frames) {
    std::mt19937 rng(seed);
    const float kinds[] = {0.25f, -0.5f, full, -full, 1.0f, -1.0f, 1.5f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(), 1e20f};
    // Mostly quiet and at full scale, now and then the rest.
    std::discrete_distribution<int> pick({30, 10, 25, 25, 3, 3, 1, 1, 1, 1});
    std::vector<float> x(frames);
    for (float& v : x) v = kinds[pick(rng)];
    return x;
}

TEST(Screen, CountsAsASampleBySampleLoopWhateverTheReads) {
    const float fullScales[] = {1.0f, 32767.0f / 32768.0f, 127.0f / 128.0f};
    const int64_t reads[] = {1, 2, 3, 5, 7, 64, 4096};
    for (float full : fullScales)
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            const std::vector<float> x = drawn(seed, full, 3000);
            const Damage want = counted(x, full);
            for (int64_t most : reads) {
                PieceSource source(x, full, most);
                AveragedSpectrum spectrum;
                const RunResult result = averageSpectrum(source, blockLayout(5, 16), 2, nullptr, spectrum);
                ASSERT_TRUE(result.ok) << result.error;
                const Damage& got = result.damage[0];
                const std::string where = "full scale " + std::to_string(full) + ", seed " + std::to_string(seed) +
                                          ", reads of " + std::to_string(most);
                EXPECT_EQ(got.count, want.count) << where;
                EXPECT_EQ(got.firstFrame, want.firstFrame) << where;
                EXPECT_EQ(got.overCount, want.overCount) << where;
                EXPECT_EQ(got.overFirstFrame, want.overFirstFrame) << where;
                EXPECT_EQ(got.loudest, want.loudest) << where;
                EXPECT_EQ(got.clippedCount, want.clippedCount) << where;
                EXPECT_EQ(got.clippedFirstFrame, want.clippedFirstFrame) << where;
            }
        }
}

TEST(Screen, RunsOfTwoAreNotClippingRunsOfThreeAre) {
    const float full = 32767.0f / 32768.0f;
    const struct {
        std::vector<float> samples;
        int64_t clipped, first;
    } cases[] = {
        {{0.1f, full, full, 0.1f, -1.0f, -1.0f, 0.1f, 0.1f}, 0, -1},
        {{0.1f, full, -1.0f, full, 0.1f, 0.1f, 0.1f, 0.1f}, 3, 1},
        {{0.1f, 0.1f, full, full, full, full, full, 0.2f}, 5, 2},
        // A sample beyond full scale breaks a run: it was not clipped.
        {{full, full, 1.5f, full, full, 0.1f, 0.1f, 0.1f}, 0, -1},
    };
    for (const auto& c : cases) {
        std::vector<float> x(c.samples);
        x.resize(64, 0.0f);
        for (int64_t most : {1, 2, 3, 64}) {
            PieceSource source(x, full, most);
            AveragedSpectrum spectrum;
            const RunResult result = averageSpectrum(source, blockLayout(5, 16), 1, nullptr, spectrum);
            ASSERT_TRUE(result.ok);
            EXPECT_EQ(result.damage[0].clippedCount, c.clipped) << "reads of " << most;
            EXPECT_EQ(result.damage[0].clippedFirstFrame, c.first) << "reads of " << most;
        }
    }
}

TEST(Screen, HugeBlocksReadTheirLevel) {
    // A sine of 1e20, 1e30 and 3e38 averages to its power, as the same sine
    // at 1 does times the square of the amplitude: the blocks go through
    // the chain scaled by a power of two.
    const int64_t frames = 8192;
    std::vector<float> unit(frames);
    for (int64_t i = 0; i < frames; ++i) unit[i] = static_cast<float>(sin(2.0 * M_PI * 0.125 * i));
    PieceSource reference(unit, 1.0f, 4096);
    AveragedSpectrum want;
    ASSERT_TRUE(averageSpectrum(reference, blockLayout(8, 128), 2, nullptr, want).ok);
    for (double amplitude : {1e20, 1e30, 3e38}) {
        std::vector<float> x(frames);
        for (int64_t i = 0; i < frames; ++i) x[i] = static_cast<float>(amplitude * unit[i]);
        PieceSource source(x, 1.0f, 4096);
        AveragedSpectrum got;
        const RunResult result = averageSpectrum(source, blockLayout(8, 128), 2, nullptr, got);
        ASSERT_TRUE(result.ok);
        const int tone = 32;  // 0.125 cycles per sample of 256 bins
        EXPECT_TRUE(std::isfinite(got.power[0][tone])) << amplitude;
        EXPECT_NEAR(got.power[0][tone] / (want.power[0][tone] * amplitude * amplitude), 1.0, 1e-5) << amplitude;
        for (size_t k = 0; k < got.power[0].size(); ++k) ASSERT_TRUE(std::isfinite(got.power[0][k])) << k;
    }
}

}  // namespace
