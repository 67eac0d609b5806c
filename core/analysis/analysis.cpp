#include "analysis/analysis.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "analysis/block_analyzer.h"
#include "levels/level_scale.h"
#include "windows/window.h"

namespace {

// The shortest window that is not all zeros.
constexpr int kShortestWindow = 3;

// Blocks whose largest sample passes this go through the chain scaled by a
// power of two (exact) and get the scale back in double: in single
// precision their squared magnitudes would overflow (a block's transform
// reaches twice its largest sample, and 2^57 squared is far from the
// largest float, 2^128, while 2^64 squared is not).
constexpr float kHugeSample = 0x1p56f;

// The power of two that brings a block's samples to at most 1, or 0 when
// they are not huge.
int blockExponent(const float* samples, int count) {
    float largest = 0.0f;
    for (int i = 0; i < count; ++i) largest = std::max(largest, std::fabs(samples[i]));
    if (largest <= kHugeSample) return 0;
    int exponent = 0;
    frexpf(largest, &exponent);
    return exponent;
}

void scaleBlock(const float* samples, int count, int exponent, float* out) {
    for (int i = 0; i < count; ++i) out[i] = ldexpf(samples[i], -exponent);
}

struct Group {
    int64_t firstBlock = 0;
    int count = 0;
    std::vector<std::unique_ptr<float[]>> samples;  // per stream: (count - 1) * hop + size
    // Spectrum: each stream's power sum over the group, added in block order.
    std::vector<std::vector<double>> powerSum;
    // Spectrum by median: each stream's blocks' powers, block after block,
    // each huge block's scaled by 2^(-2 exponent) to stay in range.
    std::vector<float> blockPowers;
    std::vector<int> blockExponents;
    // Spectrogram: levels and row codes of each stream's blocks.
    std::vector<float> levels;
    std::vector<uint8_t> rows;
    // A sample above kHugeSample may be in it (read into it, or carried
    // over from the group before).
    bool huge = false;
    bool done = false;
};

enum class Work { Average, Levels };

// Each pixel row's loudest level. Rows mostly hold one or two bins, which
// go without an inner loop.
void reduceToRows(const float* levels, const LevelDisplay& display, float* out) {
    const int rows = static_cast<int>(display.rowFirstBin.size());
    const int* first = display.rowFirstBin.data();
    const int* last = display.rowLastBin.data();
    for (int r = 0; r < rows; ++r) {
        const int a = first[r], b = last[r];
        float loudest = std::max(levels[a], levels[b]);
        for (int k = a + 1; k < b; ++k) loudest = std::max(loudest, levels[k]);
        out[r] = loudest;
    }
}

class Pipeline {
public:
    Pipeline(SampleSource& source, const BlockLayout& layout, Work work, int threads, const LevelDisplay* display)
        : source_(source), layout_(layout), work_(work), threads_(std::max(1, threads)), display_(display),
          outputs_(source.outputs()), carry_(static_cast<size_t>(outputs_)), damage_(static_cast<size_t>(outputs_)) {}

    void setAverage(SpectrumAverage average) { average_ = average; }

    RunResult run(const ProgressCallback& progress, const std::function<void(const Group&)>& collect) {
        RunResult result;
        // The first group decides the window: a source shorter than one
        // block gets one block, windowed over the frames it has.
        auto first = std::make_unique<Group>();
        if (!fill(*first, result)) return finish(result);
        if (first->count == 0) {
            result.ok = false;
            result.error = frames_ == 0 ? "has no audio frames"
                                        : "has only " + std::to_string(frames_) + " frame" +
                                              (frames_ == 1 ? "" : "s") + ", too few for a window (" +
                                              std::to_string(kShortestWindow) + " or more)";
            return finish(result);
        }
        window_ = makeWindow(layout_.window, windowLength_);
        if (!window_) {
            result.ok = false;
            result.error = "out of memory for the window";
            return finish(result);
        }

        std::vector<std::thread> workers;
        for (int t = 0; t < threads_; ++t) workers.emplace_back([this] { workerLoop(); });
        std::deque<std::unique_ptr<Group>> inFlight;  // in block order
        const size_t limit = static_cast<size_t>(threads_) * 2 + 1;
        const auto submit = [&](std::unique_ptr<Group> group) {
            std::lock_guard<std::mutex> lock(mutex_);
            inFlight.push_back(std::move(group));
            queue_.push_back(inFlight.back().get());
            wake_.notify_one();
        };
        submit(std::move(first));
        bool exhausted = false;
        int64_t blocksDone = 0;
        while (result.ok) {
            while (!exhausted && inFlight.size() < limit) {
                auto group = std::make_unique<Group>();
                if (!fill(*group, result) || group->count == 0) {
                    exhausted = true;
                    break;
                }
                submit(std::move(group));
            }
            if (inFlight.empty()) break;
            Group& front = *inFlight.front();
            {
                std::unique_lock<std::mutex> lock(mutex_);
                done_.wait(lock, [&] { return front.done || failed_; });
                if (failed_) {
                    result.ok = false;
                    result.error = "out of memory for the FFT buffers";
                    break;
                }
            }
            collect(front);
            blocksDone += front.count;
            inFlight.pop_front();
            if (progress) progress(blocksDone, frames_);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            queue_.clear();
            wake_.notify_all();
        }
        for (std::thread& worker : workers) worker.join();
        return finish(result);
    }

private:
    RunResult finish(RunResult result) const {
        result.frames = frames_;
        result.blocks = nextBlock_;
        result.windowLength = windowLength_;
        result.window = window_;
        result.damage = damage_;
        result.readError = readError_;
        return result;
    }

    // The group's samples: what the previous group left over, then more
    // from the source until the group is full or the source ends. False
    // after a read error; a group of no blocks marks the end.
    bool fill(Group& group, RunResult& result) {
        const int blocks = groupBlocks(layout_);
        const size_t want = static_cast<size_t>(blocks - 1) * layout_.hop + layout_.size;
        group.firstBlock = nextBlock_;
        group.huge = carriedHuge_;
        group.samples.resize(static_cast<size_t>(outputs_));
        size_t have = carry_[0].size();
        for (int o = 0; o < outputs_; ++o) {
            // Left uninitialised: reading fills it, the rest is never used
            // but for a short source's one block, whose tail is zeroed.
            group.samples[o].reset(new float[want]);
            std::copy(carry_[o].begin(), carry_[o].end(), group.samples[o].get());
        }
        std::vector<float*> at(static_cast<size_t>(outputs_));
        while (!ended_ && have < want) {
            for (int o = 0; o < outputs_; ++o) at[o] = group.samples[o].get() + have;
            const int64_t got = source_.read(at.data(), static_cast<int64_t>(want - have));
            // A damaged stream's data ends where it can no longer be decoded;
            // with nothing before that there is nothing to analyse.
            if (got < 0) {
                if (frames_ == 0) {
                    result.ok = false;
                    result.error = source_.error();
                    return false;
                }
                readError_ = source_.error();
                ended_ = true;
                break;
            }
            // A read that returns nothing ends the stream, whatever its
            // header promised.
            if (got == 0) {
                ended_ = true;
                break;
            }
            for (int o = 0; o < outputs_; ++o) group.huge = screen(at[o], got, damage_[o]) || group.huge;
            frames_ += got;
            have += static_cast<size_t>(got);
        }
        const size_t size = static_cast<size_t>(layout_.size);
        if (have >= size) {
            group.count = static_cast<int>(std::min<size_t>(blocks, 1 + (have - size) / layout_.hop));
            if (nextBlock_ == 0) windowLength_ = layout_.size;
        } else if (nextBlock_ == 0 && have >= static_cast<size_t>(kShortestWindow)) {
            group.count = 1;
            windowLength_ = static_cast<int>(have);
            for (int o = 0; o < outputs_; ++o) std::fill(group.samples[o].get() + have, group.samples[o].get() + size, 0.0f);
        } else {
            group.count = 0;
        }
        nextBlock_ += group.count;
        const size_t next = std::min(have, static_cast<size_t>(group.count) * layout_.hop);
        for (int o = 0; o < outputs_; ++o)
            carry_[o].assign(group.samples[o].get() + next, group.samples[o].get() + have);
        carriedHuge_ = false;
        for (int o = 0; o < outputs_ && group.huge && !carriedHuge_; ++o)
            carriedHuge_ = blockExponent(carry_[o].data(), static_cast<int>(carry_[o].size())) != 0;
        return true;
    }

    // Samples that are not finite would spread over every bin of their
    // block, and through the average over the whole spectrum: they read as
    // 0 and are counted. Finite ones beyond full scale are counted and
    // kept, and so are runs at full scale. True when one of them is huge
    // (see kHugeSample).
    bool screen(float* samples, int64_t count, Damage& damage) const {
        // First passes that vectorise: magnitude bits above those of 1.0
        // mean beyond full scale, NaN or infinity; three samples in a row
        // from full scale up to 1, a run to count. Most audio has neither,
        // a loud file's peaks touch full scale one sample at a time.
        const uint32_t* bits = reinterpret_cast<const uint32_t*>(samples);
        const float full = source_.info().fullScale;
        uint32_t fullBits = 0;
        memcpy(&fullBits, &full, sizeof fullBits);
        constexpr uint32_t kOneBits = 0x3F800000u;
        const auto atFull = [fullBits](uint32_t b) -> uint32_t {
            b &= 0x7FFFFFFFu;
            return (b >= fullBits) & (b <= kOneBits);
        };
        uint32_t beyond = 0, runs = 0;
        for (int64_t i = 0; i < count; ++i) beyond |= (bits[i] & 0x7FFFFFFFu) > kOneBits;
        for (int64_t i = 0; i + 2 < count; ++i) runs |= atFull(bits[i]) & atFull(bits[i + 1]) & atFull(bits[i + 2]);
        // A run the samples before ended in may go on here: the scalar pass
        // follows it.
        if (beyond == 0 && runs == 0 && damage.run == 0) {
            // The run the samples end in, of two at most.
            int64_t tail = 0;
            while (tail < std::min<int64_t>(count, 2) && atFull(bits[count - 1 - tail])) ++tail;
            if (count > 0) damage.run = tail;
            return false;
        }
        bool huge = false;
        for (int64_t i = 0; i < count; ++i) {
            // Most samples, even in a loud file, are below full scale.
            if ((bits[i] & 0x7FFFFFFFu) < fullBits) {
                damage.run = 0;
                continue;
            }
            if (!std::isfinite(samples[i])) {
                if (damage.count++ == 0) damage.firstFrame = frames_ + i;
                samples[i] = 0.0f;
                damage.run = 0;
                continue;
            }
            const float size = std::fabs(samples[i]);
            if (size > 1.0f) {
                if (damage.overCount++ == 0) damage.overFirstFrame = frames_ + i;
                damage.loudest = std::max(damage.loudest, size);
                huge = huge || size > kHugeSample;
                // Clipping leaves samples at the largest value, not beyond it.
                damage.run = 0;
            } else if (++damage.run == kClippedRun) {
                if (damage.clippedCount == 0) damage.clippedFirstFrame = frames_ + i - (kClippedRun - 1);
                damage.clippedCount += kClippedRun;
            } else if (damage.run > kClippedRun) {
                ++damage.clippedCount;
            }
        }
        return huge;
    }

    void workerLoop() {
        BlockAnalyzer analyzer(layout_.order, *window_);
        std::vector<float> values(static_cast<size_t>(layout_.bins)), spare(static_cast<size_t>(layout_.bins));
        // Rows can outnumber bins.
        const size_t rows = display_ != nullptr ? display_->rowFirstBin.size() : 0;
        std::vector<float> scratch(std::max(static_cast<size_t>(layout_.bins), rows));
        // For huge blocks: the block scaled, and its powers.
        Scaled scaled{std::vector<float>(static_cast<size_t>(layout_.size)),
                      std::vector<double>(static_cast<size_t>(layout_.bins)), {}};
        for (;;) {
            Group* group = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                group = queue_.front();
                queue_.pop_front();
                if (!analyzer.ok()) {
                    failed_ = true;
                    done_.notify_all();
                    return;
                }
            }
            process(analyzer, *group, values.data(), spare.data(), scratch.data(), scaled);
            std::lock_guard<std::mutex> lock(mutex_);
            group->done = true;
            done_.notify_all();
        }
    }

    struct Scaled {
        std::vector<float> samples;
        std::vector<double> power;
        std::vector<int> exponents;  // per block of a group, 0 where not scaled
    };

    void process(BlockAnalyzer& analyzer, Group& group, float* values, float* spare, float* scratch,
                 Scaled& scaled) {
        const int bins = layout_.bins;
        const int size = layout_.size;
        const size_t hop = static_cast<size_t>(layout_.hop);
        if (work_ == Work::Average) {
            group.powerSum.resize(static_cast<size_t>(outputs_));
            if (average_ == SpectrumAverage::Median) {
                group.blockPowers.resize(static_cast<size_t>(outputs_) * group.count * bins);
                group.blockExponents.assign(static_cast<size_t>(outputs_) * group.count, 0);
            }
            for (int o = 0; o < outputs_; ++o) {
                std::vector<double>& sum = group.powerSum[o];
                sum.assign(static_cast<size_t>(bins), 0.0);
                const float* samples = group.samples[o].get();
                for (int b = 0; b < group.count; ++b) {
                    const float* block = samples + b * hop;
                    const int exponent = group.huge ? blockExponent(block, size) : 0;
                    if (exponent == 0 && average_ == SpectrumAverage::Mean) {
                        analyzer.addPowers(block, sum.data());
                        continue;
                    }
                    // The block's powers alone, a huge block's scaled.
                    std::vector<double>& power = scaled.power;
                    std::fill(power.begin(), power.end(), 0.0);
                    if (exponent == 0) {
                        analyzer.addPowers(block, power.data());
                    } else {
                        scaleBlock(block, size, exponent, scaled.samples.data());
                        analyzer.addPowers(scaled.samples.data(), power.data());
                    }
                    if (average_ == SpectrumAverage::Median) {
                        const size_t index = static_cast<size_t>(o) * group.count + b;
                        float* to = group.blockPowers.data() + index * bins;
                        for (int k = 0; k < bins; ++k) to[k] = static_cast<float>(power[k]);
                        group.blockExponents[index] = exponent;
                        continue;
                    }
                    if (exponent != 0)
                        for (int k = 0; k < bins; ++k) power[k] = ldexp(power[k], 2 * exponent);
                    if (average_ == SpectrumAverage::Mean) {
                        for (int k = 0; k < bins; ++k) sum[k] += power[k];
                    } else {
                        for (int k = 0; k < bins; ++k) sum[k] = std::max(sum[k], power[k]);
                    }
                }
            }
        } else {
            const LevelDisplay& display = *display_;
            const int rows = static_cast<int>(display.rowFirstBin.size());
            const size_t blocks = static_cast<size_t>(outputs_) * group.count;
            if (display.keepLevels) group.levels.resize(blocks * bins);
            group.rows.resize(blocks * rows);
            scaled.exponents.assign(static_cast<size_t>(group.count), 0);
            // Each block's magnitudes are used after the next block's
            // transform, by when they are back in the cache (see
            // BlockAnalyzer).
            float* buffers[2] = {values, spare};
            const auto levelsOf = [&](size_t index, int b) {
                return display.keepLevels ? group.levels.data() + index * bins : buffers[b & 1];
            };
            // Levels, then the loudest of each row and its code: the
            // conversion is monotonic, so that is the loudest code, and it
            // runs over the rows alone. A scaled block's magnitudes get
            // their scale back in the logarithm, in double.
            const auto finish = [&](size_t index, int b) {
                float* levels = levelsOf(index, b);
                const int exponent = scaled.exponents[b];
                if (exponent == 0) {
                    amplitudesToDecibels(levels, bins);
                } else {
                    for (int k = 0; k < bins; ++k)
                        levels[k] = static_cast<float>(20.0 * log10(std::max(
                            ldexp(static_cast<double>(levels[k]), exponent),
                            static_cast<double>(kFloorAmplitude))));
                }
                reduceToRows(levels, display, scratch);
                levelsToCodesInPlace(scratch, rows, display.bottom, display.range, group.rows.data() + index * rows);
            };
            for (int o = 0; o < outputs_; ++o) {
                const size_t first = static_cast<size_t>(o) * group.count;
                for (int b = 0; b < group.count; ++b) {
                    const float* block = group.samples[o].get() + b * hop;
                    const int exponent = group.huge ? blockExponent(block, size) : 0;
                    scaled.exponents[b] = exponent;
                    if (exponent != 0) {
                        scaleBlock(block, size, exponent, scaled.samples.data());
                        block = scaled.samples.data();
                    }
                    analyzer.magnitudes(block, levelsOf(first + b, b));
                    if (b > 0) finish(first + b - 1, b - 1);
                }
                finish(first + group.count - 1, group.count - 1);
            }
        }
        group.samples.clear();
    }

    SampleSource& source_;
    const BlockLayout layout_;
    const Work work_;
    const int threads_;
    const LevelDisplay* display_;
    const int outputs_;
    SpectrumAverage average_ = SpectrumAverage::Mean;
    std::vector<std::vector<float>> carry_;
    std::vector<Damage> damage_;
    std::shared_ptr<const Window> window_;
    int windowLength_ = 0;
    int64_t frames_ = 0;
    int64_t nextBlock_ = 0;
    bool ended_ = false;
    bool carriedHuge_ = false;
    std::string readError_;

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Group*> queue_;
    bool stop_ = false;
    bool failed_ = false;
};

}  // namespace

int groupBlocks(const BlockLayout& layout) { return std::clamp((1 << 18) / layout.bins, 1, 64); }

BlockLayout blockLayout(int order, int hop, const WindowChoice& window) {
    BlockLayout layout;
    layout.window = window;
    layout.order = order;
    layout.size = 1 << order;
    layout.hop = hop;
    layout.bins = layout.size / 2 + 1;
    return layout;
}

int64_t groupCount(const BlockLayout& layout, int64_t frames) {
    const int64_t blocks = frames <= layout.size ? 1 : 1 + (frames - layout.size) / layout.hop;
    return (blocks + groupBlocks(layout) - 1) / groupBlocks(layout);
}

double medianBias(int64_t n) {
    double bias = 1.0;
    for (int64_t i = 1; i <= (n - 1) / 2; ++i) bias += 1.0 / (2.0 * i + 1.0) - 1.0 / (2.0 * i);
    return bias;
}

RunResult averageSpectrum(SampleSource& source, const BlockLayout& layout, int threads,
                          const ProgressCallback& progress, AveragedSpectrum& out, SpectrumAverage average) {
    const int outputs = source.outputs();
    const size_t bins = static_cast<size_t>(layout.bins);
    out.power.assign(static_cast<size_t>(outputs), std::vector<double>(bins, 0.0));
    std::vector<std::vector<float>> blockPowers(average == SpectrumAverage::Median ? outputs : 0);
    std::vector<std::vector<int>> blockExponents(blockPowers.size());
    Pipeline pipeline(source, layout, Work::Average, threads, nullptr);
    pipeline.setAverage(average);
    RunResult result = pipeline.run(progress, [&](const Group& group) {
        for (int o = 0; o < outputs; ++o) {
            std::vector<double>& power = out.power[o];
            const std::vector<double>& part = group.powerSum[o];
            if (average == SpectrumAverage::Mean) {
                for (size_t k = 0; k < bins; ++k) power[k] += part[k];
            } else if (average == SpectrumAverage::Max) {
                for (size_t k = 0; k < bins; ++k) power[k] = std::max(power[k], part[k]);
            } else {
                const float* from = group.blockPowers.data() + static_cast<size_t>(o) * group.count * bins;
                blockPowers[o].insert(blockPowers[o].end(), from, from + static_cast<size_t>(group.count) * bins);
                const int* exponents = group.blockExponents.data() + static_cast<size_t>(o) * group.count;
                blockExponents[o].insert(blockExponents[o].end(), exponents, exponents + group.count);
            }
        }
    });
    if (result.blocks == 0) return result;
    if (average == SpectrumAverage::Mean) {
        for (auto& power : out.power)
            for (double& p : power) p /= static_cast<double>(result.blocks);
    } else if (average == SpectrumAverage::Median) {
        // An even count's median is the mean of the middle two, as numpy's.
        const size_t blocks = static_cast<size_t>(result.blocks), middle = blocks / 2;
        const double bias = medianBias(result.blocks);
        std::vector<double> column(blocks);
        for (int o = 0; o < outputs; ++o) {
            const std::vector<int>& exponents = blockExponents[o];
            for (size_t k = 0; k < bins; ++k) {
                for (size_t b = 0; b < blocks; ++b)
                    column[b] = ldexp(static_cast<double>(blockPowers[o][b * bins + k]), 2 * exponents[b]);
                std::nth_element(column.begin(), column.begin() + middle, column.end());
                double median = column[middle];
                if (blocks % 2 == 0)
                    median = (median + *std::max_element(column.begin(), column.begin() + middle)) / 2.0;
                out.power[o][k] = median / bias;
            }
            std::vector<float>().swap(blockPowers[o]);
            std::vector<int>().swap(blockExponents[o]);
        }
    }
    return result;
}

RunResult spectrogram(SampleSource& source, const BlockLayout& layout, int threads, const LevelDisplay& display,
                      const ProgressCallback& progress, const BlockCallback& onBlock) {
    const int outputs = source.outputs();
    const size_t rows = display.rowFirstBin.size();
    Pipeline pipeline(source, layout, Work::Levels, threads, &display);
    return pipeline.run(progress, [&](const Group& group) {
        for (int b = 0; b < group.count; ++b)
            for (int o = 0; o < outputs; ++o) {
                const size_t index = static_cast<size_t>(o) * group.count + b;
                onBlock(group.firstBlock + b, o,
                        display.keepLevels ? group.levels.data() + index * layout.bins : nullptr,
                        group.rows.data() + index * rows);
            }
    });
}
