// Many threads at once on disjoint buffers: every result equals the
// single-thread result bit for bit, and one thread's table releases never
// disturb another thread's cached tables.
#include <atomic>
#include <thread>
#include <vector>

#include "context.h"
#include "operations.h"
#include "zeb_test.h"

namespace {

// One transform: 2^order points whose input follows entirely from order and seed, so any thread
// can rebuild it.
struct FftJob {
    int order;
    int flags;
    unsigned seed;
};

// The samples depend only on the arguments, and the unsigned arithmetic wraps by definition. This
// lets the reference run and the worker start from identical input without sharing a buffer.
std::vector<FloatComplex> signal(int order, unsigned seed) {
    std::vector<FloatComplex> x(size_t(1) << order);
    unsigned state = seed * 2654435761u + 1;
    for (FloatComplex& c : x) {
        state = state * 1103515245u + 12345u;
        // The remainder 0..2000 maps to -1.0..1.0 in steps of 0.001. The shift drops the low bits,
        // which repeat with short periods in a generator modulo 2^32.
        c.re = static_cast<float>((state >> 8) % 2001) / 1000.0f - 1.0f;
        state = state * 1103515245u + 12345u;
        c.im = static_cast<float>((state >> 8) % 2001) / 1000.0f - 1.0f;
    }
    return x;
}

std::vector<FloatComplex> transform(const FftJob& job) {
    std::vector<FloatComplex> x = signal(job.order, job.seed);
    zebcFft(x.data(), job.order, job.flags);
    return x;
}

// Comparing bytes tells -0 from +0 and accepts NaNs with equal bits, neither of which a float
// comparison would do.
bool sameBits(const std::vector<FloatComplex>& a, const std::vector<FloatComplex>& b) {
    return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(FloatComplex)) == 0;
}

// A thread's own mix: orders 0..16 in a thread-specific order, both output
// orders, both directions.
std::vector<FftJob> jobsFor(int thread) {
    const int flagSets[] = {FFT_FORWARD, FFT_INVERSE, FFT_FORWARD | FFT_OUT_BITREV,
                            FFT_INVERSE | FFT_IN_BITREV, FFT_FORWARD | FFT_NO_SCALE};
    std::vector<FftJob> jobs;
    for (int k = 0; k < 17; ++k) {
        // 7 and 17 share no factor, so the 17 steps visit each order exactly once. Thread 1, for
        // example, starts with 3, 10, 0, 7.
        const int order = (k * 7 + thread * 3) % 17;
        jobs.push_back({order, flagSets[(k + thread) % 5], unsigned(thread * 31 + k)});
    }
    return jobs;
}

class ThreadsTest : public zebtest::TierTest {};

TEST_P(ThreadsTest, SixtyFourThreadsMatchTheSingleThreadResults) {
    constexpr int kThreads = 64;
    constexpr int kRounds = 2;
    // References, computed on this thread alone.
    std::vector<std::vector<std::vector<FloatComplex>>> expected(kThreads);
    for (int t = 0; t < kThreads; ++t)
        for (const FftJob& job : jobsFor(t)) expected[t].push_back(transform(job));
    for (int order = 0; order <= 16; ++order) zebcFft(nullptr, order, FFT_RELEASE);

    std::atomic<int> mismatches{0};
    std::atomic<int> tablesLost{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the workers, which are joined below; expected is only read.
        threads.emplace_back([&, t] {
            const std::vector<FftJob> jobs = jobsFor(t);
            // Indexed by order; round 0 fills it and round 1 compares against it.
            void* firstTables[zeb::kFftOrderSlots] = {};
            for (int round = 0; round < kRounds; ++round) {
                for (size_t j = 0; j < jobs.size(); ++j) {
                    if (!sameBits(transform(jobs[j]), expected[t][j])) ++mismatches;
                    // Every other thread releases as it goes; the others
                    // keep their tables and must still find them.
                    if (t % 2 == 0) zebcFft(nullptr, jobs[j].order, FFT_RELEASE);
                    if (t % 2 == 0) zebcFft(nullptr, jobs[j].order, FFT_RELEASE | FFT_OUT_BITREV);
                }
                // A thread that keeps its tables reuses the very same blocks.
                if (t % 2 == 1) {
                    auto* context = static_cast<zeb::ThreadContext*>(zebTestThreadContext());
                    for (const FftJob& job : jobs) {
                        void* table = context->bitRevTables[job.order];
                        if (table == nullptr) ++tablesLost;
                        // Each order occurs once in a thread's jobs, so round 0 writes a slot only
                        // once. A different address in round 1 means the block was replaced, even
                        // if the transform results still match.
                        if (round == 0) firstTables[job.order] = table;
                        else if (table != firstTables[job.order]) ++tablesLost;
                    }
                }
            }
            // The other exports on this thread's own buffers.
            for (size_t i = 0; i < zebtest::kOperationCount; ++i) {
                const zebtest::Operation& op = zebtest::kOperations[i];
                const int len = 300 + t;
                if (!op.acceptsLength(len)) continue;
                // The extra byte keeps b non-empty when bytesB is 0; such operations are handed a
                // null pointer instead.
                std::vector<unsigned char> a(op.bytesA * len), b(op.bytesB * len + 1, 0x5A);
                std::vector<unsigned char> ra(a.size()), rb(b.size(), 0x5A);
                zebtest::fillInput(a.data(), op.bytesA, len);
                zebtest::fillInput(ra.data(), op.bytesA, len);
                // Both runs happen on this thread from identical bytes, so the check is that an
                // operation repeats itself while other threads are busy, not that it matches a
                // stored reference.
                const float r1 = op.run(a.data(), op.bytesB ? b.data() : nullptr, len);
                const float r2 = op.run(ra.data(), op.bytesB ? rb.data() : nullptr, len);
                if (a != ra || b != rb || zebtest::bits(r1) != zebtest::bits(r2)) ++mismatches;
            }
        });
    }
    // Joining first makes the counters final before they are read.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(tablesLost.load(), 0);
}

ZEB_INSTANTIATE_TIERS(ThreadsTest);

}  // namespace
