// The Welch accumulation: fed block by block it gives averageSpectrum's
// bits, whatever the pieces and the thread count; a sine reads its level,
// and its density integrates to its power.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/welch.h"

namespace {

// Frames from memory, handed out in reads of at most `most`.
class MemorySource final : public SampleSource {
public:
    // The body reads streams_, since the parameter has already been moved from. The first stream
    // sets the frame count, so the others must be at least as long.
    MemorySource(std::vector<std::vector<float>> streams, double rate, int64_t most)
        : streams_(std::move(streams)), most_(most) {
        info_.rate = rate;
        info_.channels = static_cast<int>(streams_.size());
        info_.frames = info_.headerFrames = static_cast<int64_t>(streams_[0].size());
    }
    const AudioInfo& info() const override { return info_; }
    int outputs() const override { return info_.channels; }
    // Channels count from 1: output 0 is channel 1.
    int channelOf(int output) const override { return output + 1; }
    int64_t read(float* const* dst, int64_t frames) override {
        // The last read is cut to what remains, and reads after it return 0.
        const int64_t count = std::min({frames, most_, info_.frames - at_});
        for (int s = 0; s < outputs(); ++s) std::copy_n(streams_[s].begin() + at_, count, dst[s]);
        at_ += count;
        return count;
    }
    bool selectFrames(int64_t, int64_t, int64_t) override { return false; }

private:
    std::vector<std::vector<float>> streams_;
    AudioInfo info_;
    int64_t most_, at_ = 0;
};

// cycles is per sample, not per second, and phase is in radians.
std::vector<float> sine(int64_t frames, double cycles, double amplitude, double phase) {
    std::vector<float> x(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) x[i] = static_cast<float>(amplitude * sin(2.0 * M_PI * cycles * i + phase));
    return x;
}

TEST(Welch, FedInPiecesItSumsAsTheAnalysisDoes) {
    // Order 12 groups 64 blocks: 300 blocks make five groups and a partial one.
    const BlockLayout layout = blockLayout(12, 1000);
    // 303219 frames: (303219 - 4096) / 1000 gives 299 further blocks after the first, and the last
    // 123 frames complete none.
    const int64_t frames = 4096 + 299 * 1000 + 123;
    std::vector<std::vector<float>> streams = {sine(frames, 0.0371, 0.3, 0.1), sine(frames, 0.251, 0.7, 1.0)};
    // Sample 7 gains 0.007 and sample 14 gains 0.001, so the second stream is no pure sine.
    for (size_t i = 0; i < streams[1].size(); i += 7) streams[1][i] += 1e-3f * static_cast<float>(i % 13);
    for (int threads : {1, 3}) {
        // A source only moves forward, so each thread count needs a fresh one.
        MemorySource source(streams, 48000.0, 777);
        AveragedSpectrum spectrum;
        const RunResult result = averageSpectrum(source, layout, threads, nullptr, spectrum);
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_EQ(result.blocks, 300);
        WelchAccumulator welch(layout, 2, 48000.0);
        ASSERT_TRUE(welch.ok());
        // 61 pieces, the last of 3219 frames. The block from frame 1000 runs to 5095, so it takes
        // samples from two calls.
        for (int64_t at = 0; at < frames; at += 5000) {
            const int64_t count = std::min<int64_t>(5000, frames - at);
            const float* pieces[2] = {streams[0].data() + at, streams[1].data() + at};
            welch.add(pieces, count);
        }
        ASSERT_EQ(welch.blocks(), 300);
        for (int s = 0; s < 2; ++s) {
            const std::vector<double> mean = welch.meanPower(s);
            ASSERT_EQ(mean.size(), spectrum.power[s].size());
            // Compared exactly, not within a tolerance: double sums depend on the order of
            // addition, so grouping the blocks differently could already change the last bits.
            for (size_t k = 0; k < mean.size(); ++k)
                ASSERT_EQ(mean[k], spectrum.power[s][k]) << "threads " << threads << " stream " << s << " bin " << k;
        }
    }
}

TEST(Welch, ASineReadsItsLevelAndItsPower) {
    const BlockLayout layout = blockLayout(10, 512);
    const double rate = 8000.0, amplitude = 0.5;
    // Centred on bin 100.
    const std::vector<float> x = sine(20000, 100.0 / 1024.0, amplitude, 0.3);
    WelchAccumulator welch(layout, 1, rate);
    const float* streams[1] = {x.data()};
    welch.add(streams, static_cast<int64_t>(x.size()));
    // 18976 / 512 gives 37, so 38 blocks.
    EXPECT_EQ(welch.blocks(), 1 + (20000 - 1024) / 512);
    const std::vector<double> power = welch.meanPower(0);
    // The level scale reads the squared amplitude, 0.25 here, at the sine's own bin.
    EXPECT_NEAR(power[100], amplitude * amplitude, 1e-5);
    const std::vector<double> density = welch.density(0);
    double total = 0.0;
    // Each bin is 8000 / 1024 = 7.8125 Hz wide. The integral is the sine's mean square, 0.125,
    // half of what its peak bin reads.
    for (double d : density) total += d * rate / layout.size;
    EXPECT_NEAR(total, amplitude * amplitude / 2.0, 1e-5);
}

TEST(Welch, FewerFramesThanABlockGiveNone) {
    const BlockLayout layout = blockLayout(8, 128);
    WelchAccumulator welch(layout, 1, 1000.0);
    // One frame short of a block of 256.
    const std::vector<float> x(255, 0.25f);
    const float* streams[1] = {x.data()};
    welch.add(streams, 255);
    EXPECT_EQ(welch.blocks(), 0);
    EXPECT_TRUE(welch.meanPower(0).empty());
    // The accumulator keeps the 255 earlier frames between calls, so a single frame completes the
    // block.
    welch.add(streams, 1);
    EXPECT_EQ(welch.blocks(), 1);
}

}  // namespace
