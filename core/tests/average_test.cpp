// averageSpectrum's three ways of combining blocks: the median's bias for a
// count of blocks, and the mean, median and maximum of blocks whose powers
// are known, the same for any thread count.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <vector>

#include "analysis/analysis.h"

namespace {

class BlocksSource final : public SampleSource {
public:
    BlocksSource(std::vector<float> samples, double rate) : samples_(std::move(samples)) {
        info_.rate = rate;
        info_.channels = 1;
        info_.frames = info_.headerFrames = static_cast<int64_t>(samples_.size());
    }
    const AudioInfo& info() const override { return info_; }
    int outputs() const override { return 1; }
    int channelOf(int) const override { return 1; }
    int64_t read(float* const* dst, int64_t frames) override {
        const int64_t count = std::min(frames, info_.frames - at_);
        std::copy_n(samples_.begin() + at_, count, dst[0]);
        at_ += count;
        return count;
    }
    bool selectFrames(int64_t, int64_t, int64_t) override { return false; }

private:
    std::vector<float> samples_;
    AudioInfo info_;
    int64_t at_ = 0;
};

TEST(MedianBias, AsScipyCountsIt) {
    // n, 1 - 1/2 + 1/3 - ... over the odd count at or below n
    const struct {
        int64_t n;
        double bias;
    } cases[] = {{1, 1.0}, {2, 1.0}, {3, 1.0 - 1.0 / 2 + 1.0 / 3}, {4, 1.0 - 1.0 / 2 + 1.0 / 3},
                 {5, 1.0 - 1.0 / 2 + 1.0 / 3 - 1.0 / 4 + 1.0 / 5}};
    for (const auto& c : cases) EXPECT_NEAR(medianBias(c.n), c.bias, 1e-15) << "n = " << c.n;
    EXPECT_NEAR(medianBias(100001), log(2.0), 1e-5);
}

// Blocks of a bin-centred sine through the rectangular window, hop = size:
// each block's power at the sine's bin is its amplitude squared.
std::vector<float> blocksOf(const std::vector<double>& amplitudes, int size, int bin) {
    std::vector<float> x;
    for (double a : amplitudes)
        for (int i = 0; i < size; ++i) x.push_back(static_cast<float>(a * sin(2.0 * M_PI * bin * i / size)));
    return x;
}

TEST(AverageSpectrum, MeanMedianAndMaximumOfKnownBlocks) {
    const int order = 6, size = 1 << order, bin = 8;
    WindowChoice rect;
    ASSERT_TRUE(parseWindow("rect", rect));
    const BlockLayout layout = blockLayout(order, size, rect);
    // amplitudes, then the mean, the median over its bias and the largest power
    const struct {
        std::vector<double> amplitudes;
        double mean, median, max;
    } cases[] = {
        {{0.1, 0.1, 1.0}, (0.01 + 0.01 + 1.0) / 3, 0.01 / medianBias(3), 1.0},
        {{0.5}, 0.25, 0.25, 0.25},
        {{0.1, 0.2, 0.3, 0.4}, (0.01 + 0.04 + 0.09 + 0.16) / 4, (0.04 + 0.09) / 2 / medianBias(4), 0.16},
        {{0.3, 0.01, 0.2, 0.05, 0.4}, (0.09 + 0.0001 + 0.04 + 0.0025 + 0.16) / 5, 0.04 / medianBias(5), 0.16},
        // Beyond the range of a float's square: the median and the largest
        // are 2^140 and 2^150 all the same.
        {{0x1p70, 0x1p75, 0.5}, (0x1p140 + 0x1p150 + 0.25) / 3, 0x1p140 / medianBias(3), 0x1p150},
    };
    for (const auto& c : cases) {
        for (const auto& [average, want] : {std::pair{SpectrumAverage::Mean, c.mean},
                                            std::pair{SpectrumAverage::Median, c.median},
                                            std::pair{SpectrumAverage::Max, c.max}}) {
            std::vector<std::vector<double>> results;
            for (int threads : {1, 3}) {
                BlocksSource source(blocksOf(c.amplitudes, size, bin), 48000.0);
                AveragedSpectrum out;
                const RunResult result = averageSpectrum(source, layout, threads, nullptr, out, average);
                ASSERT_TRUE(result.ok);
                ASSERT_EQ(result.blocks, static_cast<int64_t>(c.amplitudes.size()));
                EXPECT_NEAR(out.power[0][bin], want, want * 1e-5)
                    << "average " << static_cast<int>(average) << ", " << c.amplitudes.size() << " blocks";
                results.push_back(out.power[0]);
            }
            EXPECT_EQ(results[0], results[1]) << "the thread count changed the result";
        }
    }
}

}  // namespace
