/*
 * Averages a source's power spectrum, or turns it into levels and codes block by block, on several
 * threads. The calling thread alone reads the source: it cuts it into groups of blocks, queues
 * them and collects the results in block order, while the workers take groups off the queue and
 * transform them. The mutex guards the queue, the done flags and the stop and failure flags; a
 * group's data passes from one thread to the next and needs no lock of its own.
 */
#include "analysis.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "block_analyzer.h"

namespace {

// Blocks per group: enough to keep the queue's locking rare, few enough
// that the groups in flight cost little memory at large FFT sizes. It
// depends on the FFT size alone, so sums run in the same order whatever
// the thread count.
int groupBlocks(const BlockLayout& layout) { return std::clamp((1 << 18) / layout.bins, 1, 64); }

// Filled by the reading thread, then written by one worker, then read by collect once done is
// true. Only the vectors of the chosen Work are filled.
struct Group {
    int64_t firstBlock = 0;
    int count = 0;
    std::vector<float> samples;  // (count - 1) * hop + size
    // Spectrum: the group's power sum, added in block order.
    std::vector<double> powerSum;
    // Spectrogram: levels and codes of each block.
    std::vector<float> levels;
    std::vector<uint8_t> codes;
    bool done = false;
};

enum class Work { Average, Levels };

class Pipeline {
public:
    // At least one worker is needed: with none, no group would ever be marked done and run would
    // wait without end.
    Pipeline(SampleSource& source, const BlockLayout& layout, Work work, int threads, float bottom, float range)
        : source_(source), layout_(layout), work_(work), threads_(std::max(1, threads)), bottom_(bottom),
          range_(range) {}

    // A Pipeline serves a single run, since stop_, ended_ and carry_ are not reset afterwards.
    // Both callbacks run on the calling thread with the mutex free.
    RunResult run(const ProgressCallback& progress, const std::function<void(const Group&)>& collect) {
        const int64_t groups = groupCount(layout_);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads_; ++t) workers.emplace_back([this] { workerLoop(); });

        RunResult result;
        // Held by pointer, so that the raw pointers in queue_ stay valid while this deque grows
        // and shrinks.
        std::deque<std::unique_ptr<Group>> inFlight;  // in block order
        // Bounds the memory when reading outruns the transforms: 4 threads allow 9 groups in
        // flight.
        const size_t limit = static_cast<size_t>(threads_) * 2 + 1;
        int64_t nextRead = 0, blocksDone = 0;
        while (result.ok && (nextRead < groups || !inFlight.empty())) {
            while (result.ok && nextRead < groups && inFlight.size() < limit) {
                auto group = std::make_unique<Group>();
                if (!fill(*group, nextRead++, result)) break;
                std::lock_guard<std::mutex> lock(mutex_);
                inFlight.push_back(std::move(group));
                queue_.push_back(inFlight.back().get());
                wake_.notify_one();
            }
            // Empty here means that a read failed with no earlier group left to collect.
            if (inFlight.empty()) break;
            Group& front = *inFlight.front();
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Waits for the front group even when later ones finish first, which keeps the
                // collection in block order. failed_ must end the wait too, because the worker
                // that failed never marks its group done.
                done_.wait(lock, [&] { return front.done || failed_; });
                if (failed_) {
                    result.ok = false;
                    result.error = "out of memory for the FFT buffers";
                    break;
                }
            }
            // No lock is needed: setting done under the mutex was the worker's last access to this
            // group.
            collect(front);
            blocksDone += front.count;
            inFlight.pop_front();
            if (progress) progress(blocksDone);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            // After an error some groups may still be queued. They are dropped, while a worker in
            // the middle of one finishes it before it sees stop_.
            queue_.clear();
            wake_.notify_all();
        }
        // The joins must come before inFlight is destroyed, since a worker may still be writing
        // into one of its groups.
        for (std::thread& worker : workers) worker.join();
        return result;
    }

private:
    // The group's samples: what the previous group left over, then more from
    // the source, zero-padded after its end.
    bool fill(Group& group, int64_t index, RunResult& result) {
        const int blocks = groupBlocks(layout_);
        group.firstBlock = index * blocks;
        group.count = static_cast<int>(std::min<int64_t>(blocks, layout_.blocks - group.firstBlock));
        const size_t need = static_cast<size_t>(group.count - 1) * layout_.hop + layout_.size;
        group.samples.assign(carry_.begin(), carry_.end());
        const size_t have = group.samples.size();
        group.samples.resize(need, 0.0f);
        if (!ended_ && have < need) {
            const int64_t got = source_.read(group.samples.data() + have, static_cast<int64_t>(need - have));
            if (got < 0) {
                result.ok = false;
                result.error = source_.error();
                return false;
            }
            // A short read counts as the end of the source, which is then not read again; the
            // samples it did not deliver keep the zeros from the resize.
            if (static_cast<size_t>(got) < need - have) ended_ = true;
        }
        // Where the next group's first block starts. With size 1024, hop 512 and 64 blocks, need
        // is 63 * 512 + 1024 = 33280 and next is 32768, so 512 samples carry over and another full
        // group reads 32768 more.
        const size_t next = static_cast<size_t>(group.count) * layout_.hop;
        carry_.assign(group.samples.begin() + static_cast<std::ptrdiff_t>(std::min(next, need)),
                      group.samples.end());
        return true;
    }

    void workerLoop() {
        // Each worker has its own analyzer and buffers, so process can run outside the lock.
        BlockAnalyzer analyzer(layout_.order, layout_.window);
        std::vector<float> values(static_cast<size_t>(layout_.bins));
        std::vector<float> scratch(static_cast<size_t>(layout_.bins));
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
            process(analyzer, *group, values.data(), scratch.data());
            std::lock_guard<std::mutex> lock(mutex_);
            group->done = true;
            done_.notify_all();
        }
    }

    void process(BlockAnalyzer& analyzer, Group& group, float* values, float* scratch) {
        const int bins = layout_.bins;
        if (work_ == Work::Average) {
            group.powerSum.assign(static_cast<size_t>(bins), 0.0);
            for (int b = 0; b < group.count; ++b) {
                analyzer.power(group.samples.data() + static_cast<size_t>(b) * layout_.hop, values);
                for (int k = 0; k < bins; ++k) group.powerSum[k] += values[k];
            }
        } else {
            group.levels.resize(static_cast<size_t>(group.count) * bins);
            group.codes.resize(static_cast<size_t>(group.count) * bins);
            for (int b = 0; b < group.count; ++b) {
                float* levels = group.levels.data() + static_cast<size_t>(b) * bins;
                analyzer.decibels(group.samples.data() + static_cast<size_t>(b) * layout_.hop, levels);
                levelsToCodes(levels, bins, bottom_, range_, scratch,
                              group.codes.data() + static_cast<size_t>(b) * bins);
            }
        }
        // Swapping with an empty vector gives the memory back, which clear() would not, so a
        // finished group waiting its turn holds only its results.
        std::vector<float>().swap(group.samples);
    }

    SampleSource& source_;
    const BlockLayout layout_;
    const Work work_;
    const int threads_;
    const float bottom_, range_;
    std::vector<float> carry_;
    bool ended_ = false;

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Group*> queue_;
    bool stop_ = false;
    bool failed_ = false;
};

}  // namespace

BlockLayout blockLayout(int order, int hop, int64_t frames) {
    BlockLayout layout;
    layout.order = order;
    layout.size = 1 << order;
    layout.hop = hop;
    layout.bins = layout.size / 2 + 1;
    // Frames after the last full block are left out: 3000 frames at size 1024 and hop 512 give 1 +
    // 1976 / 512 = 4 blocks, the last ending at frame 2560.
    layout.blocks = frames <= layout.size ? 1 : 1 + (frames - layout.size) / hop;
    return layout;
}

int64_t groupCount(const BlockLayout& layout) {
    // Rounds up: 100 blocks in groups of 64 make 2 groups, the second of 36 blocks.
    return (layout.blocks + groupBlocks(layout) - 1) / groupBlocks(layout);
}

RunResult averageSpectrum(SampleSource& source, const BlockLayout& layout, int threads,
                          const ProgressCallback& progress, AveragedSpectrum& out) {
    out.power.assign(static_cast<size_t>(layout.bins), 0.0);
    out.blocks = layout.blocks;
    {
        // Serves only to get the window's sums; the scope frees its buffers before the workers
        // make their own.
        BlockAnalyzer analyzer(layout.order, layout.window);
        if (!analyzer.ok()) return RunResult{false, "out of memory for the FFT buffers"};
        out.windowSum = analyzer.windowSum();
        out.windowSquareSum = analyzer.windowSquareSum();
    }
    Pipeline pipeline(source, layout, Work::Average, threads, 0.0f, 1.0f);
    RunResult result = pipeline.run(progress, [&](const Group& group) {
        for (int k = 0; k < layout.bins; ++k) out.power[k] += group.powerSum[k];
    });
    // The groups hold sums, not means, so a shorter last group is weighted correctly. After a
    // failed run these are partial sums, so out counts only when the result is ok.
    for (double& p : out.power) p /= static_cast<double>(layout.blocks);
    return result;
}

RunResult spectrogram(SampleSource& source, const BlockLayout& layout, int threads, float bottom, float range,
                      const ProgressCallback& progress, const BlockCallback& onBlock) {
    Pipeline pipeline(source, layout, Work::Levels, threads, bottom, range);
    // The pointers given to onBlock last only for the call, as the group is freed once it has been
    // collected.
    return pipeline.run(progress, [&](const Group& group) {
        for (int b = 0; b < group.count; ++b)
            onBlock(group.firstBlock + b, group.levels.data() + static_cast<size_t>(b) * layout.bins,
                    group.codes.data() + static_cast<size_t>(b) * layout.bins);
    });
}
