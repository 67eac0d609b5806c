// Times every HalvoZEB export in each tier this processor can run, side by
// side with general-purpose peers (FFTW, KissFFT, VOLK, SLEEF, glibc's
// libmvec and plain loops compiled -O3 for baseline x86-64).
//
// Each benchmark works on a batch of independent blocks (at least 256 KiB in
// all, one block for large sizes). Before every timed pass the blocks are
// restored from a pristine copy, untimed, so in-place operations always see
// the same data. Google Benchmark's time column is per pass; the counter
// ns_per_op is the time of one operation on one block.
//
// Extra flags (before Google Benchmark's own):
//   --zeb_max_elements=N    largest vector length (default 262144)
//   --zeb_size_factor=F     ratio between vector lengths, from 64 up (default 64)
//   --zeb_max_fft_order=K   largest FFT order (default 18)
//   --zeb_fft_order_step=S  step between FFT orders, from 6 up (default 4)
//   --zeb_fftw_measure_max_order=K  above this order FFTW plans with
//                           FFTW_ESTIMATE (default 22; planning gets slow)
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <immintrin.h>
#include <kiss_fft.h>
#include <sleef.h>
#include <stdlib.h>
#include <string.h>
#include <volk/volk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <HalvoZEB.h>

#include "peers_loops.h"
#include "testing_hooks.h"

// glibc's vector math entry points (x86-64 vector ABI, SSE variant).
extern "C" __m128 _ZGVbN4v_log10f(__m128);
// These libmvec symbols are declared by hand because math.h gives no prototype for them. In the
// name, b stands for the SSE variant, N for unmasked, 4 for the lane count and v for one vector
// argument, so the signature must stay one __m128 in and one out.
extern "C" __m128 _ZGVbN4v_expf(__m128);

namespace {

// Batch divides this by the block stride to get the block count. Blocks of 64 floats take 256
// bytes, so 1024 of them run per pass and the clock reads around the pass weigh little on each
// operation.
constexpr size_t kBatchBytes = 256 * 1024;

// parseOptions overwrites these defaults at the start of main. The register functions read them
// afterwards to choose sizes, so a change made after registration has no effect.
struct Options {
    int64_t maxElements = 262144;
    // With the defaults the vector lengths are 64, 4096 and 262144.
    int64_t sizeFactor = 64;
    int maxFftOrder = 18;
    // With the defaults the orders are 6, 10, 14 and 18, that is 64 to 262144 points.
    int fftOrderStep = 4;
    int fftwMeasureMaxOrder = 22;
} g_options;

// Filled in main, after a trial bind of each tier and before the register functions, which loop
// over it while registering.
std::vector<int> g_tiers;  // complete tiers this processor can run

// Adding 63 and clearing the low six bits gives the next multiple of 64: 1 becomes 64, 64 stays 64
// and 65 becomes 128.
size_t roundUp64(size_t bytes) { return (bytes + 63) & ~size_t{63}; }

// aligned_alloc wants a size that is a multiple of the alignment, hence the rounding. A request
// for zero bytes becomes 64, so a null result means failure and nothing else. The caller releases
// the memory with free.
void* allocate(size_t bytes) {
    void* p = aligned_alloc(64, roundUp64(bytes == 0 ? 64 : bytes));
    if (p == nullptr) {
        fprintf(stderr, "out of memory (%zu bytes)\n", bytes);
        abort();
    }
    return p;
}

// Deterministic data.
struct Random {
    // The seed is fixed, so each newly built Random repeats the same sequence. Contenders that
    // share a fill therefore work on identical data.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    double next() {  // [0, 1)
        // A linear congruential step; the unsigned product wraps modulo 2^64, which is well
        // defined and is the modulus of the generator.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Dropping 11 bits leaves 53, the precision of a double, so the conversion is exact. The
        // divisor is 2^53, which puts the largest result just below 1.
        return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    }
    // The arithmetic is done in double, but narrowing to float can round a value just below high
    // up to high itself. Callers must therefore accept both ends of the range.
    float uniform(float low, float high) { return static_cast<float>(low + (high - low) * next()); }
};

// A block layout: byte offsets of up to four regions.
struct Layout {
    size_t offsets[4] = {};
    size_t bytes = 0;
    // Appends a region at the current end. bytes stays a multiple of 64, so each region starts on
    // a 64-byte boundary within the block. Regions of 512 and 256 bytes get offsets 0 and 512, and
    // bytes becomes 768. The index must be 0 to 3.
    Layout& region(int index, size_t size) {
        offsets[index] = bytes;
        bytes += roundUp64(size);
        return *this;
    }
};

// Owns one pristine block and a row of working blocks. The caller writes its data through
// pristine(), and restore() then copies it into each working block; until the first restore() the
// working blocks are uninitialised.
class Batch {
public:
    // blockBytes must not be zero, as the stride is a divisor here. A stride of 1 MiB gives a
    // quotient of 0, which max raises to one block. The pristine block is zeroed so that regions a
    // fill leaves alone still hold defined values.
    Batch(size_t blockBytes) : blockBytes_(blockBytes), stride_(roundUp64(blockBytes)) {
        count_ = std::max<size_t>(1, kBatchBytes / stride_);
        pristine_ = static_cast<uint8_t*>(allocate(stride_));
        memset(pristine_, 0, stride_);
        blocks_ = static_cast<uint8_t*>(allocate(stride_ * count_));
    }
    ~Batch() {
        free(pristine_);
        free(blocks_);
    }
    // A copy would hold the same two pointers, and both destructors would free them.
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    uint8_t* pristine() { return pristine_; }
    // The stride is a multiple of 64 and so is the base address, so every block starts 64-byte
    // aligned. The index is not checked and must be below count().
    uint8_t* block(size_t i) { return blocks_ + i * stride_; }
    size_t count() const { return count_; }
    void restore() {
        for (size_t i = 0; i < count_; ++i) memcpy(block(i), pristine_, blockBytes_);
    }

private:
    size_t blockBytes_, stride_, count_;
    uint8_t* pristine_;
    uint8_t* blocks_;
};

// One iteration is one pass over the batch; the counters give the time per
// operation on one block ("ns_per_op") and the elements per second.
template <typename Op>
void timeBatch(benchmark::State& state, Batch& batch, int64_t items, Op&& op) {
    // The warm-up needs defined input too, and its pass is not counted in seconds or in the
    // iterations.
    batch.restore();
    for (size_t i = 0; i < batch.count(); ++i) op(batch.block(i));  // warm-up, tables, page faults
    double seconds = 0.0;
    for (auto _ : state) {
        // The restore stands before the first clock reading, so its cost is left out. Without it
        // an in-place operation would work on its own previous result, and repeated additions or
        // multiplications would drift away from the intended data.
        batch.restore();
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < batch.count(); ++i) op(batch.block(i));
        const auto stop = std::chrono::steady_clock::now();
        // Makes the compiler treat the written blocks as observed, so stores by an inlined
        // operation cannot be dropped. It comes after the second clock reading and adds nothing to
        // the measured time.
        benchmark::ClobberMemory();
        const double elapsed = std::chrono::duration<double>(stop - start).count();
        seconds += elapsed;
        // Hands the measured span to Google Benchmark in place of its own clock. This takes effect
        // because the benchmarks that go through timeBatch are registered with UseManualTime; a
        // new caller must do the same.
        state.SetIterationTime(elapsed);
    }
    // One iteration covers the whole batch, so 100 iterations over 1024 blocks make 102400
    // operations.
    const double operations = static_cast<double>(state.iterations()) * static_cast<double>(batch.count());
    state.SetItemsProcessed(static_cast<int64_t>(operations) * items);
    // With 102400 operations in 0.001 s this gives about 9.8 ns. The test for zero avoids a
    // division by zero when no iteration ran.
    state.counters["ns_per_op"] = operations > 0 ? 1e9 * seconds / operations : 0.0;
    state.counters["ops_per_iteration"] = static_cast<double>(batch.count());
}

// Tier 5 with its SSE2 kernels, where the processor would bind the wide
// (AVX2) ones: timed beside "tier5" (the kernels the processor gets).
constexpr int kTier5Sse2 = 55;
bool g_wide = false;

// Selects the library variant for the benchmark about to run. A negative tier marks a peer and
// leaves the library's binding as it is. On false the benchmark is already marked as skipped, and
// the caller must return without entering the timing loop.
bool bindTier(benchmark::State& state, int tier) {
    if (tier < 0) return true;
    const bool sse2 = tier == kTier5Sse2;
    // The wide setting is chosen before the bind. Any reply other than 1 is followed by an
    // explicit 0, so that the choice made for an earlier benchmark does not carry over into this
    // one.
    if (zebTestSetWidePath(sse2 ? 0 : 1) != 1) zebTestSetWidePath(0);
    // kTier5Sse2 is a label of this program and not a tier of the library, so it is translated to
    // 5 here.
    if (zebTestBindTier(sse2 ? 5 : tier) == 1) return true;
    state.SkipWithError("tier cannot be bound");
    return false;
}

// kTier5Sse2 has to be tested first: it is not negative, so the next line would name it "tier55".
// peer may be null when tier is not negative, because the string is built from it in the other
// case alone.
std::string contenderName(int tier, const char* peer) {
    if (tier == kTier5Sse2) return "tier5_sse2";
    return tier >= 0 ? "tier" + std::to_string(tier) : std::string(peer);
}

// Lengths grow by multiplication from 64, and a limit below 64 gives an empty list and so no
// vector benchmarks. The loop relies on parseOptions holding the factor to at least 2; a factor of
// 1 would repeat 64 without end.
std::vector<int64_t> vectorSizes() {
    std::vector<int64_t> sizes;
    for (int64_t n = 64; n <= g_options.maxElements; n *= g_options.sizeFactor) sizes.push_back(n);
    return sizes;
}
// Orders grow by addition, so point counts grow by a power of two: a step of 4 makes each
// transform 16 times as long. parseOptions holds the step to at least 1, which the loop needs in
// order to end.
std::vector<int64_t> fftOrders() {
    std::vector<int64_t> orders;
    for (int order = 6; order <= g_options.maxFftOrder; order += g_options.fftOrderStep)
        orders.push_back(order);
    return orders;
}

// Registers one contender of a group over `sizes`. `setup(n, layout)` fills
// the layout for n; `fill(n, layout, pristine)` writes the pristine data;
// `makeOp(n, layout)` returns the operation on one block.
template <typename Setup, typename Fill, typename MakeOp>
void add(const std::string& group, int tier, const char* peer, const std::vector<int64_t>& sizes,
         Setup setup, Fill fill, MakeOp makeOp) {
    const std::string name = group + "/" + contenderName(tier, peer);
    // The name is the same for each size; Google Benchmark appends the value given to Arg, which
    // keeps the entries apart in the report and in filters.
    for (int64_t n : sizes) {
        // The lambda captures by copy because it runs from RunSpecifiedBenchmarks, long after add
        // and its arguments are gone. Layout, batch and operation are built inside it, so the
        // memory of one benchmark is freed before the next one starts.
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
            if (!bindTier(state, tier)) return;
            Layout layout = setup(n);
            Batch batch(layout.bytes);
            fill(n, layout, batch.pristine());
            // makeOp runs once, outside the timing. The closure it returns is what timeBatch calls
            // for each block, so preparation belongs in the outer lambda and the measured work in
            // the inner one.
            auto op = makeOp(n, layout);
            timeBatch(state, batch, n, op);
        })->Arg(n)->UseManualTime();
    }
}

// Contenders: each tier, then the peers given as (name, op maker) pairs.
template <typename Setup, typename Fill, typename MakeOurs, typename... Peers>
void group(const std::string& name, const std::vector<int64_t>& sizes, Setup setup, Fill fill,
           MakeOurs makeOurs, Peers... peers) {
    for (int tier : g_tiers) add(name, tier, nullptr, sizes, setup, fill, makeOurs);
    // The same setup, fill and maker serve this extra contender; bindTier alone tells it apart
    // from plain tier 5.
    if (g_wide) add(name, kTier5Sse2, nullptr, sizes, setup, fill, makeOurs);
    (add(name, -1, peers.first, sizes, setup, fill, peers.second), ...);
}

// Pairs a peer's name with its maker while keeping the lambda's own type. Each lambda has a
// different type, so the peers cannot share one container; group takes them as a parameter pack
// and expands add over it. The name is stored as a pointer and must outlive registration, as
// string literals do.
template <typename MakeOp>
std::pair<const char*, MakeOp> peer(const char* name, MakeOp make) {
    return {name, make};
}

// Turns a region number into a typed pointer. Block starts and region offsets are both multiples
// of 64, so the result is aligned for any element type used here and for SSE or AVX loads.
template <typename T>
T* at(uint8_t* block, const Layout& layout, int region) {
    return reinterpret_cast<T*>(block + layout.offsets[region]);
}

// ---- Layouts and data ------------------------------------------------------

Layout floats1(int64_t n) { return Layout{}.region(0, 4 * n); }
// Region 0 holds the source or operand and region 1 the destination; registerVec instead keeps its
// threshold vector in region 1. For 64 floats the offsets are 0 and 256 and the block has 512
// bytes.
Layout floats2(int64_t n) { return Layout{}.region(0, 4 * n).region(1, 4 * n); }
// One complex element is two floats, hence 8 bytes.
Layout complex1(int64_t n) { return Layout{}.region(0, 8 * n); }
Layout complex2(int64_t n) { return Layout{}.region(0, 8 * n).region(1, 8 * n); }

// The bounds are template arguments, so each instance is a plain function with the (n, layout,
// block) signature that add expects, and needs no captured state. It fills the whole block as
// floats, across all regions and padding, which is why n is not used.
template <float Low, float High>
void fillUniform(int64_t, const Layout& layout, uint8_t* block) {
    Random random;
    float* p = reinterpret_cast<float*>(block);
    const size_t count = layout.bytes / 4;
    for (size_t i = 0; i < count; ++i) p[i] = random.uniform(Low, High);
}

// The exponent is uniform, so the six decades get equal shares of the values. Every value is
// positive, which keeps the logarithm finite.
void fillLogUniform(int64_t n, const Layout& layout, uint8_t* block) {  // 1e-3 .. 1e3
    Random random;
    float* p = at<float>(block, layout, 0);
    for (int64_t i = 0; i < n; ++i) p[i] = static_cast<float>(std::pow(10.0, random.uniform(-3.0f, 3.0f)));
}

void registerFill() {
    const auto sizes = vectorSizes();
    // Arguments run in the order name, sizes, layout, data, library operation, peers. The library
    // and peer lambdas are given the same constant and regions, so that the contenders do equal
    // work.
    group("zebsbSet", sizes, floats1, fillUniform<-1.0f, 1.0f>,
          [](int64_t n, Layout l) { return [=](uint8_t* b) { zebsbSet(0.25f, at<float>(b, l, 0), n); }; },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::set(0.25f, at<float>(b, l, 0), n); };
          }));
    group("zebcbSet", sizes, complex1, fillUniform<-1.0f, 1.0f>,
          [](int64_t n, Layout l) {
              return [=](uint8_t* b) { zebcbSet(0.25f, -0.5f, at<FloatComplex>(b, l, 0), n); };
          },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::complexSet(0.25f, -0.5f, at<FloatComplex>(b, l, 0), n); };
          }));
    group("zebcbZero", sizes, complex1, fillUniform<-1.0f, 1.0f>,
          [](int64_t n, Layout l) { return [=](uint8_t* b) { zebcbZero(at<FloatComplex>(b, l, 0), n); }; },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::complexZero(at<FloatComplex>(b, l, 0), n); };
          }),
          peer("memset", [](int64_t n, Layout l) {
              // Clearing bytes is a valid peer because the all-zero pattern is +0.0 in both parts
              // of an IEEE complex value.
              return [=](uint8_t* b) { memset(at<FloatComplex>(b, l, 0), 0, 8 * n); };
          }));
    group("zebsbCopy", sizes, floats2, fillUniform<-1.0f, 1.0f>,
          [](int64_t n, Layout l) {
              return [=](uint8_t* b) { zebsbCopy(at<float>(b, l, 0), at<float>(b, l, 1), n); };
          },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::copy(at<float>(b, l, 0), at<float>(b, l, 1), n); };
          }),
          peer("memcpy", [](int64_t n, Layout l) {
              // memcpy names the destination first, the library the source first, so the regions
              // appear in swapped order here.
              return [=](uint8_t* b) { memcpy(at<float>(b, l, 1), at<float>(b, l, 0), 4 * n); };
          }));
    group("zebcbCopy", sizes, complex2, fillUniform<-1.0f, 1.0f>,
          [](int64_t n, Layout l) {
              return [=](uint8_t* b) { zebcbCopy(at<FloatComplex>(b, l, 0), at<FloatComplex>(b, l, 1), n); };
          },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  peers::complexCopy(at<FloatComplex>(b, l, 0), at<FloatComplex>(b, l, 1), n);
              };
          }),
          peer("memcpy", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { memcpy(at<FloatComplex>(b, l, 1), at<FloatComplex>(b, l, 0), 8 * n); };
          }));
}

void registerArithmetic() {
    const auto sizes = vectorSizes();
    // Operands from 0.5 to 2 keep sums, products and nonzero differences in the normal float
    // range. No contender is slowed by denormals or overflow.
    group("zebsbAdd1", sizes, floats1, fillUniform<0.5f, 2.0f>,
          [](int64_t n, Layout l) { return [=](uint8_t* b) { zebsbAdd1(0.75f, at<float>(b, l, 0), n); }; },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::add(0.75f, at<float>(b, l, 0), n); };
          }),
          peer("volk", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  // VOLK takes destination and source separately; passing region 0 twice makes it
                  // work in place, as the library call does.
                  volk_32f_s32f_add_32f(at<float>(b, l, 0), at<float>(b, l, 0), 0.75f, n);
              };
          }));
    group("zebsbSub1", sizes, floats1, fillUniform<0.5f, 2.0f>,
          [](int64_t n, Layout l) { return [=](uint8_t* b) { zebsbSub1(0.75f, at<float>(b, l, 0), n); }; },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::subtract(0.75f, at<float>(b, l, 0), n); };
          }),
          peer("volk", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  // The subtraction is done as an addition of the negated constant, which gives
                  // the same result in IEEE arithmetic.
                  volk_32f_s32f_add_32f(at<float>(b, l, 0), at<float>(b, l, 0), -0.75f, n);
              };
          }));
    group("zebsbMpy1", sizes, floats1, fillUniform<0.5f, 2.0f>,
          [](int64_t n, Layout l) { return [=](uint8_t* b) { zebsbMpy1(1.25f, at<float>(b, l, 0), n); }; },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::multiply(1.25f, at<float>(b, l, 0), n); };
          }),
          peer("volk", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  volk_32f_s32f_multiply_32f(at<float>(b, l, 0), at<float>(b, l, 0), 1.25f, n);
              };
          }));
    group("zebsbSub2", sizes, floats2, fillUniform<0.5f, 2.0f>,
          [](int64_t n, Layout l) {
              return [=](uint8_t* b) { zebsbSub2(at<float>(b, l, 0), at<float>(b, l, 1), n); };
          },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::subtractVector(at<float>(b, l, 0), at<float>(b, l, 1), n); };
          }),
          peer("volk", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  // VOLK subtracts its third argument from its second, so this computes region 1
                  // minus region 0 and stores it over region 1. Swapping the two inputs would
                  // change the sign of the result.
                  volk_32f_x2_subtract_32f(at<float>(b, l, 1), at<float>(b, l, 1), at<float>(b, l, 0), n);
              };
          }));
    group("zebsbMpy2", sizes, floats2, fillUniform<0.5f, 2.0f>,
          [](int64_t n, Layout l) {
              return [=](uint8_t* b) { zebsbMpy2(at<float>(b, l, 0), at<float>(b, l, 1), n); };
          },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::multiplyVector(at<float>(b, l, 0), at<float>(b, l, 1), n); };
          }),
          peer("volk", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  volk_32f_x2_multiply_32f(at<float>(b, l, 1), at<float>(b, l, 1), at<float>(b, l, 0), n);
              };
          }));
    group("zebcbMpy2", sizes, complex2, fillUniform<-1.0f, 1.0f>,
          [](int64_t n, Layout l) {
              return [=](uint8_t* b) { zebcbMpy2(at<FloatComplex>(b, l, 0), at<FloatComplex>(b, l, 1), n); };
          },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  peers::complexMultiplyVector(at<FloatComplex>(b, l, 0), at<FloatComplex>(b, l, 1), n);
              };
          }),
          peer("volk", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  // The cast relies on FloatComplex and lv_32fc_t having the same 8-byte layout of
                  // two floats.
                  auto* dst = reinterpret_cast<lv_32fc_t*>(at<FloatComplex>(b, l, 1));
                  volk_32fc_x2_multiply_32fc(dst, dst, reinterpret_cast<lv_32fc_t*>(at<FloatComplex>(b, l, 0)), n);
              };
          }));

    // The scalar complex operations: 1024 calls per block on arrays of
    // operands.
    auto scalars = [](int64_t n) { return Layout{}.region(0, 8 * n).region(1, 8 * n).region(2, 8 * n); };
    // The count is fixed, so --zeb_max_elements does not change it. A block takes 3 * 8192 = 24576
    // bytes, which gives 10 blocks per pass. ns_per_op covers all 1024 calls here; divide it by
    // 1024 for the time of one call.
    const std::vector<int64_t> calls{1024};
    group("zebcAdd", calls, scalars, fillUniform<-1.0f, 1.0f>,
          [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  const FloatComplex* x = at<FloatComplex>(b, l, 0);
                  const FloatComplex* y = at<FloatComplex>(b, l, 1);
                  FloatComplex* out = at<FloatComplex>(b, l, 2);
                  // Each element costs one call into the library, and that overhead is part of the
                  // result. The peer is handed the whole arrays in a single call.
                  for (int64_t i = 0; i < n; ++i) out[i] = zebcAdd(x[i], y[i]);
              };
          },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  peers::complexAddScalars(at<FloatComplex>(b, l, 0), at<FloatComplex>(b, l, 1),
                                           at<FloatComplex>(b, l, 2), n);
              };
          }));
    group("zebcMpy", calls, scalars, fillUniform<-1.0f, 1.0f>,
          [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  const FloatComplex* x = at<FloatComplex>(b, l, 0);
                  const FloatComplex* y = at<FloatComplex>(b, l, 1);
                  FloatComplex* out = at<FloatComplex>(b, l, 2);
                  for (int64_t i = 0; i < n; ++i) out[i] = zebcMpy(x[i], y[i]);
              };
          },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  peers::complexMultiplyScalars(at<FloatComplex>(b, l, 0), at<FloatComplex>(b, l, 1),
                                                at<FloatComplex>(b, l, 2), n);
              };
          }));
}

// ---- FFT -------------------------------------------------------------------

void registerFft() {
    // The FFT contenders are registered directly instead of through group, because tables or plans
    // must be prepared before timeBatch and released after it.
    for (int64_t order : fftOrders()) {
        // The shift is done in 64 bits; order 18 gives 262144 points.
        const int64_t n = int64_t{1} << order;
        // Writes 2 * count floats, as real and imaginary parts alternate. Each contender starts
        // from a new Random and so transforms the same signal.
        auto fill = [](int64_t count, const Layout& l, uint8_t* block) {
            Random random;
            float* p = at<float>(block, l, 0);
            for (int64_t i = 0; i < 2 * count; ++i) p[i] = random.uniform(-1.0f, 1.0f);
        };
        std::vector<int> contenders = g_tiers;
        if (g_wide) contenders.push_back(kTier5Sse2);
        for (int tier : contenders) {
            const std::string name = "zebcFft/" + contenderName(tier, nullptr);
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                if (!bindTier(state, tier)) return;
                // Called with no data, ahead of the timing, so that table setup is not measured.
                // It must follow bindTier, since the tables are to be filled under the tier that
                // will use them.
                zebcFft(nullptr, static_cast<int32_t>(order), FFT_INIT);
                Layout l = complex1(n);
                Batch batch(l.bytes);
                fill(n, l, batch.pristine());
                // Capturing by reference is fine here because timeBatch has finished with the
                // operation before l and order go out of scope.
                timeBatch(state, batch, n, [&](uint8_t* b) {
                    zebcFft(at<FloatComplex>(b, l, 0), static_cast<int32_t>(order), FFT_FORWARD);
                });
                // The thread's table cache is shared by the tiers: empty it
                // under the tier that filled it.
                zebcFft(nullptr, static_cast<int32_t>(order), FFT_RELEASE);
            })->Arg(n)->UseManualTime();
        }
        // Tier 5 once more with bit-reversed input: the same transform without
        // its permutation, so that the report can tell the two apart.
        if (std::find(g_tiers.begin(), g_tiers.end(), 5) != g_tiers.end()) {
            // The input is the same random block as for the other contenders, merely declared to
            // be in bit-reversed order. The output therefore differs from plain tier 5; the gap
            // between their times is what matters.
            benchmark::RegisterBenchmark("zebcFft/tier5_inbitrev", [=](benchmark::State& state) {
                if (!bindTier(state, 5)) return;
                zebcFft(nullptr, static_cast<int32_t>(order), FFT_INIT);
                Layout l = complex1(n);
                Batch batch(l.bytes);
                fill(n, l, batch.pristine());
                timeBatch(state, batch, n, [&](uint8_t* b) {
                    zebcFft(at<FloatComplex>(b, l, 0), static_cast<int32_t>(order),
                            FFT_FORWARD | FFT_IN_BITREV);
                });
                zebcFft(nullptr, static_cast<int32_t>(order), FFT_RELEASE);
            })->Arg(n)->UseManualTime();
        }
        // The choice goes into the benchmark's name as well, so a measured plan and an estimated
        // one are not mistaken for each other in the report. With the default limit of 22, order
        // 18 gets a measured plan.
        const bool measure = order <= g_options.fftwMeasureMaxOrder;
        // Each size is registered twice, once with FFTW free to use its SIMD code and once with
        // FFTW_NO_SIMD.
        for (bool simd : {true, false}) {
            std::string name = std::string("zebcFft/fftw_") + (measure ? "measure" : "estimate") +
                               (simd ? "" : "_nosimd");
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                Layout l = complex1(n);
                Batch batch(l.bytes);
                // Planning with FFTW_MEASURE overwrites the arrays it is given. A working block
                // can serve as scratch space because timeBatch restores it before use; the
                // pristine block could not.
                auto* plan_buffer = reinterpret_cast<fftwf_complex*>(batch.block(0));
                const unsigned flags = (measure ? FFTW_MEASURE : FFTW_ESTIMATE) | (simd ? 0u : FFTW_NO_SIMD);
                fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(n), plan_buffer, plan_buffer,
                                                    FFTW_FORWARD, flags);
                fill(n, l, batch.pristine());
                timeBatch(state, batch, n, [&](uint8_t* b) {
                    auto* data = reinterpret_cast<fftwf_complex*>(b);
                    // Running a plan on other arrays requires the alignment it was made for and
                    // the same in-place form. The blocks are all 64-byte aligned and both pointers
                    // are equal, as they were at planning, so one plan serves the whole batch.
                    fftwf_execute_dft(plan, data, data);
                });
                fftwf_destroy_plan(plan);
            })->Arg(n)->UseManualTime();
        }
        benchmark::RegisterBenchmark("zebcFft/kissfft", [=](benchmark::State& state) {
            Layout l = complex1(n);
            Batch batch(l.bytes);
            // The 0 selects the forward transform, and the null arguments let KissFFT allocate the
            // configuration itself, to be released after the timing.
            kiss_fft_cfg config = kiss_fft_alloc(static_cast<int>(n), 0, nullptr, nullptr);
            fill(n, l, batch.pristine());
            timeBatch(state, batch, n, [&](uint8_t* b) {
                auto* data = reinterpret_cast<kiss_fft_cpx*>(b);
                // KissFFT does not truly work in place: given one buffer for both, it transforms
                // into temporary memory and copies the result back. Its time includes that.
                kiss_fft(config, data, data);
            });
            kiss_fft_free(config);
        })->Arg(n)->UseManualTime();
    }
}

// ---- Spectrum helpers ------------------------------------------------------

void registerSpectrum() {
    const auto sizes = vectorSizes();
    // The source is complex and the result real, so region 1 needs half the bytes: for n = 64 the
    // offsets are 0 and 512 and the block has 768 bytes.
    auto magLayout = [](int64_t n) { return Layout{}.region(0, 8 * n).region(1, 4 * n); };
    group("zebcbMag", sizes, magLayout, fillUniform<-1.0f, 1.0f>,
          [](int64_t n, Layout l) {
              return [=](uint8_t* b) { zebcbMag(at<FloatComplex>(b, l, 0), at<float>(b, l, 1), n); };
          },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::magnitude(at<FloatComplex>(b, l, 0), at<float>(b, l, 1), n); };
          }),
          peer("volk", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  volk_32fc_magnitude_32f(at<float>(b, l, 1),
                                          reinterpret_cast<lv_32fc_t*>(at<FloatComplex>(b, l, 0)), n);
              };
          }));

    // The window table lives in every block, as a caller would keep it.
    auto hannLayout = [](int64_t n) { return Layout{}.region(0, 8 * n).region(1, 4 * n); };
    auto hannFill = [](int64_t n, const Layout& l, uint8_t* block) {
        Random random;
        float* samples = at<float>(block, l, 0);
        for (int64_t i = 0; i < 2 * n; ++i) samples[i] = random.uniform(-1.0f, 1.0f);
        float* window = at<float>(block, l, 1);
        // The window is symmetric, with zeros at k = 0 and k = n - 1. The divisor n - 1 needs n
        // above 1, which holds as the lengths start at 64.
        for (int64_t k = 0; k < n; ++k)
            window[k] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * k / (n - 1)));
    };
    // The contenders get their weights in different ways. Two peers multiply by the table kept in
    // the block, one computes cosines on each call, and zebcWinHann is given the samples and the
    // length alone.
    group("zebcWinHann", sizes, hannLayout, hannFill,
          [](int64_t n, Layout l) { return [=](uint8_t* b) { zebcWinHann(at<FloatComplex>(b, l, 0), n); }; },
          peer("table_multiply_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  peers::multiplyByWindow(at<float>(b, l, 1), at<FloatComplex>(b, l, 0), n);
              };
          }),
          peer("volk_table_multiply", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  auto* data = reinterpret_cast<lv_32fc_t*>(at<FloatComplex>(b, l, 0));
                  volk_32fc_32f_multiply_32fc(data, data, at<float>(b, l, 1), n);
              };
          }),
          peer("cosf_per_call_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::hannWithCosf(at<FloatComplex>(b, l, 0), n); };
          }));
}

// ---- Elementary functions --------------------------------------------------

template <auto F, float (*Scalar)(float)>
void vectorMath(float* v, int64_t n) {
    // Applies F to four floats at a time in place and leaves the last n % 4 to Scalar: for n = 70,
    // 68 values go through F and 2 through Scalar. F is a template argument, so the call is direct
    // and not through a pointer held at run time.
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(v + i, F(_mm_loadu_ps(v + i)));
    // The lengths used here are multiples of 64, so this loop has nothing to do in the present
    // benchmarks; it keeps other lengths correct.
    for (; i < n; ++i) v[i] = Scalar(v[i]);
}
// Handles one value for the tail of vectorMath. peers::log10Scalar has the same name but takes a
// whole array, so the namespace matters at each call.
float log10Scalar(float x) { return log10f(x); }
float expScalar(float x) { return expf(x); }

void registerElementary() {
    const auto sizes = vectorSizes();
    // The peers differ in accuracy as well as speed: SLEEF's u10 functions are bounded by 1.0 ULP,
    // while libmvec allows errors of up to about 4 ULP. Keep that in mind when comparing times.
    group("zebsbLg1", sizes, floats1, fillLogUniform,
          [](int64_t n, Layout l) { return [=](uint8_t* b) { zebsbLg1(at<float>(b, l, 0), n); }; },
          peer("sleef_u10sse2", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { vectorMath<Sleef_log10f4_u10sse2, log10Scalar>(at<float>(b, l, 0), n); };
          }),
          peer("libmvec_sse", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { vectorMath<_ZGVbN4v_log10f, log10Scalar>(at<float>(b, l, 0), n); };
          }),
          peer("libmvec_avx2", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::log10LibmvecAvx2(at<float>(b, l, 0), n); };
          }),
          peer("libm_scalar_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::log10Scalar(at<float>(b, l, 0), n); };
          }));
    // Exponents from -20 to 20 give results from about 2e-9 to 4.9e8, well inside the normal float
    // range, so overflow and denormal handling stay out of the measurement.
    group("zebsbExp1", sizes, floats1, fillUniform<-20.0f, 20.0f>,
          [](int64_t n, Layout l) { return [=](uint8_t* b) { zebsbExp1(at<float>(b, l, 0), n); }; },
          peer("sleef_u10sse2", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { vectorMath<Sleef_expf4_u10sse2, expScalar>(at<float>(b, l, 0), n); };
          }),
          peer("libmvec_sse", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { vectorMath<_ZGVbN4v_expf, expScalar>(at<float>(b, l, 0), n); };
          }),
          peer("libmvec_avx2", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::expLibmvecAvx2(at<float>(b, l, 0), n); };
          }),
          peer("libm_scalar_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::expScalar(at<float>(b, l, 0), n); };
          }));
}

// ---- Thresholds, extrema, conversion ---------------------------------------

void registerVec() {
    const auto sizes = vectorSizes();
    // Region 1 holds the threshold as a vector for VOLK's two-vector maximum.
    auto threshFill = [](int64_t n, const Layout& l, uint8_t* block) {
        Random random;
        float* v = at<float>(block, l, 0);
        float* t = at<float>(block, l, 1);
        for (int64_t i = 0; i < n; ++i) {
            // Random signs put about half the values below the threshold in no predictable order,
            // so code that branches on the comparison pays for its mispredictions.
            v[i] = random.uniform(-1.0f, 1.0f);
            t[i] = 0.0f;
        }
    };
    // The restore before each pass matters here: after one pass no value lies below 0, and a
    // second pass over the same data would find nothing left to change.
    group("zebsbThresh1", sizes, floats2, threshFill,
          [](int64_t n, Layout l) {
              return [=](uint8_t* b) { zebsbThresh1(at<float>(b, l, 0), n, 0.0f, THRESH_LT); };
          },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::floorAt(at<float>(b, l, 0), n, 0.0f); };
          }),
          peer("volk_max_with_threshold_vector", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  // VOLK's maximum takes two vectors, so this peer also reads the n zeros in
                  // region 1, which the other contenders do not touch.
                  volk_32f_x2_max_32f(at<float>(b, l, 0), at<float>(b, l, 0), at<float>(b, l, 1), n);
              };
          }));
    auto int16Layout = [](int64_t n) { return Layout{}.region(0, 2 * n); };
    auto int16Fill = [](int64_t n, const Layout& l, uint8_t* block) {
        Random random;
        int16_t* v = at<int16_t>(block, l, 0);
        // The cast drops the fraction. The upper bound is 32767 and not 32768 because uniform can
        // return its upper bound, and 32768 would not fit an int16_t.
        for (int64_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(random.uniform(-32768.0f, 32767.0f));
    };
    group("zebwbThresh1", sizes, int16Layout, int16Fill,
          [](int64_t n, Layout l) {
              return [=](uint8_t* b) { zebwbThresh1(at<int16_t>(b, l, 0), n, 0, THRESH_LT); };
          },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::floorAt16(at<int16_t>(b, l, 0), n, 0); };
          }));
    group("zebsMax", sizes, floats1, fillUniform<-1.0f, 1.0f>,
          [](int64_t n, Layout l) {
              // The maximum is a return value with no store behind it. DoNotOptimize counts as its
              // use, so the compiler cannot discard the search.
              return [=](uint8_t* b) { benchmark::DoNotOptimize(zebsMax(at<float>(b, l, 0), n)); };
          },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { benchmark::DoNotOptimize(peers::maximum(at<float>(b, l, 0), n)); };
          }),
          peer("volk_index_max", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  uint32_t index;
                  // VOLK returns the position of the maximum, so the element is loaded afterwards
                  // to deliver a value like the other contenders.
                  volk_32f_index_max_32u(&index, at<float>(b, l, 0), n);
                  benchmark::DoNotOptimize(at<float>(b, l, 0)[index]);
              };
          }));
    group("zebsMin", sizes, floats1, fillUniform<-1.0f, 1.0f>,
          [](int64_t n, Layout l) {
              return [=](uint8_t* b) { benchmark::DoNotOptimize(zebsMin(at<float>(b, l, 0), n)); };
          },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { benchmark::DoNotOptimize(peers::minimum(at<float>(b, l, 0), n)); };
          }),
          peer("volk_index_min", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  uint32_t index;
                  volk_32f_index_min_32u(&index, at<float>(b, l, 0), n);
                  benchmark::DoNotOptimize(at<float>(b, l, 0)[index]);
              };
          }));

    // Nearest, saturating, signed; sources mostly in range.
    auto convertLayout = [](int64_t n) { return Layout{}.region(0, 4 * n).region(1, 4 * n); };
    // Returns a fill for one range, since the range differs per output width. Values reach 5%
    // beyond it on each side: a range of 128 gives -134.4 to 134.4, so roughly one value in twenty
    // must be saturated.
    auto convertFill = [](float range) {
        return [range](int64_t n, const Layout& l, uint8_t* block) {
            Random random;
            float* v = at<float>(block, l, 0);
            for (int64_t i = 0; i < n; ++i) v[i] = random.uniform(-1.05f * range, 1.05f * range);
        };
    };
    // CVRT_UNSIGNED is left out, so these conversions produce signed integers; the display chain
    // further down adds it.
    constexpr int32_t flags = CVRT_ROUND_NEAREST | CVRT_SATURATE;
    group("zebsbFloatToInt_8", sizes, convertLayout, convertFill(128.0f),
          [](int64_t n, Layout l) {
              // The width in bits is a separate argument and must agree with the element type of
              // the destination. Region 1 has room for 4 bytes per element, of which this case
              // uses one.
              return [=](uint8_t* b) { zebsbFloatToInt(at<float>(b, l, 0), at<int8_t>(b, l, 1), n, 8, flags); };
          },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::toInt8(at<float>(b, l, 0), at<int8_t>(b, l, 1), n); };
          }),
          peer("volk", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  // The scale of 1.0f leaves the values as they are, so VOLK performs the same
                  // plain conversion.
                  volk_32f_s32f_convert_8i(at<int8_t>(b, l, 1), at<float>(b, l, 0), 1.0f, n);
              };
          }));
    group("zebsbFloatToInt_16", sizes, convertLayout, convertFill(32768.0f),
          [](int64_t n, Layout l) {
              return [=](uint8_t* b) { zebsbFloatToInt(at<float>(b, l, 0), at<int16_t>(b, l, 1), n, 16, flags); };
          },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::toInt16(at<float>(b, l, 0), at<int16_t>(b, l, 1), n); };
          }),
          peer("volk", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  volk_32f_s32f_convert_16i(at<int16_t>(b, l, 1), at<float>(b, l, 0), 1.0f, n);
              };
          }));
    // Here the widest source is 1.05 * 2.0e9 = 2.1e9, still below 2147483647. Unlike the 8-bit and
    // 16-bit cases, no value saturates.
    group("zebsbFloatToInt_32", sizes, convertLayout, convertFill(2.0e9f),
          [](int64_t n, Layout l) {
              return [=](uint8_t* b) { zebsbFloatToInt(at<float>(b, l, 0), at<int32_t>(b, l, 1), n, 32, flags); };
          },
          peer("loop_O3", [](int64_t n, Layout l) {
              return [=](uint8_t* b) { peers::toInt32(at<float>(b, l, 0), at<int32_t>(b, l, 1), n); };
          }),
          peer("volk", [](int64_t n, Layout l) {
              return [=](uint8_t* b) {
                  volk_32f_s32f_convert_32i(at<int32_t>(b, l, 1), at<float>(b, l, 0), 1.0f, n);
              };
          }));
}

// ---- The display-spectrum chain ------------------------------------------------

// zeb-spectrum's chain on n samples: copy, Hann window, forward FFT,
// magnitude, floor, 20 log10, scaling to 0..255, bytes. The peers' chain does
// the same with FFTW (measured plan), VOLK, libmvec and plain loops.
void registerPipeline() {
    // Region 0 holds the input signal, 1 the complex work area and finally the output bytes, 2 the
    // magnitudes and 3 the window for the peers. For n = 1024 the offsets are 0, 8192, 16384 and
    // 20480.
    auto layout = [](int64_t n) {
        return Layout{}.region(0, 8 * n).region(1, 8 * n).region(2, 4 * n).region(3, 4 * n);
    };
    // The signal is real: tones at 0.11 and 0.27 cycles per sample, the second at 0.3 of the
    // first's amplitude, plus weak noise. For n = 1024 the peaks lie near bins 113 and 276, with
    // mirror images in the upper half. The spectrum is thus far from flat, which the later scaling
    // depends on.
    auto fill = [](int64_t n, const Layout& l, uint8_t* block) {
        Random random;
        float* signal = at<float>(block, l, 0);
        for (int64_t j = 0; j < n; ++j) {
            signal[2 * j] = static_cast<float>(std::cos(2.0 * M_PI * 0.11 * j) + 0.3 * std::cos(2.0 * M_PI * 0.27 * j) +
                                               0.004 * random.uniform(-1.0f, 1.0f));
            signal[2 * j + 1] = 0.0f;
        }
        // The peers' chain alone reads this table; the library chain calls zebcWinHann instead. It
        // is written for both so that they share one layout and one fill.
        float* window = at<float>(block, l, 3);
        for (int64_t k = 0; k < n; ++k)
            window[k] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * k / (n - 1)));
    };
    // Magnitudes are held at or above this before the logarithm, which keeps a zero bin from
    // becoming minus infinity. The lowest level is 20 * log10(1e-4) = -80.
    constexpr float kFloor = 1e-4f;
    // The two sizes, 1024 and 65536 points, are fixed and do not follow the command-line options.
    for (int64_t order : {10, 16}) {
        const int64_t n = int64_t{1} << order;
        std::vector<int> contenders = g_tiers;
        if (g_wide) contenders.push_back(kTier5Sse2);
        for (int tier : contenders) {
            benchmark::RegisterBenchmark(("display_spectrum/" + contenderName(tier, nullptr)).c_str(),
                                         [=](benchmark::State& state) {
                if (!bindTier(state, tier)) return;
                zebcFft(nullptr, static_cast<int32_t>(order), FFT_INIT);
                Layout l = layout(n);
                Batch batch(l.bytes);
                fill(n, l, batch.pristine());
                timeBatch(state, batch, n, [&](uint8_t* b) {
                    FloatComplex* work = at<FloatComplex>(b, l, 1);
                    float* mag = at<float>(b, l, 2);
                    const int32_t count = static_cast<int32_t>(n);
                    // The window and the FFT work in place, so the chain first copies the signal
                    // and leaves region 0 unchanged. The copy is part of the measured time.
                    zebcbCopy(at<FloatComplex>(b, l, 0), work, count);
                    zebcWinHann(work, count);
                    zebcFft(work, static_cast<int32_t>(order), FFT_FORWARD);
                    zebcbMag(work, mag, count);
                    zebsbThresh1(mag, count, kFloor, THRESH_LT);
                    zebsbLg1(mag, count);
                    zebsbMpy1(20.0f, mag, count);
                    // Both extremes must be taken before the subtraction, which shifts the values
                    // they are read from.
                    const float top = zebsMax(mag, count), bottom = zebsMin(mag, count);
                    zebsbSub1(bottom, mag, count);
                    // After the subtraction the values run from 0 to top - bottom. With top = 40
                    // and bottom = -80 the factor is 255 / 120 = 2.125, which maps 40 to 255 and
                    // -80 to 0. The step requires top to be above bottom.
                    zebsbMpy1(255.0f / (top - bottom), mag, count);
                    // The bytes go into the work area, whose spectrum is no longer needed; they
                    // fill n of its 8n bytes and do not overlap mag. Saturation catches a value
                    // that rounding has pushed past 255.
                    zebsbFloatToInt(mag, work, count, 8, CVRT_ROUND_NEAREST | CVRT_UNSIGNED | CVRT_SATURATE);
                });
                zebcFft(nullptr, static_cast<int32_t>(order), FFT_RELEASE);
            })->Arg(n)->UseManualTime();
        }
        benchmark::RegisterBenchmark("display_spectrum/fftw_volk_libmvec_loops", [=](benchmark::State& state) {
            Layout l = layout(n);
            Batch batch(l.bytes);
            // The plan is made on region 1 of a block because that is where the chain transforms.
            // Offsets are multiples of 64, so the alignment is the same in every block. Planning
            // may overwrite this area, which the restore puts right.
            auto* planBuffer = reinterpret_cast<fftwf_complex*>(batch.block(0) + l.offsets[1]);
            fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(n), planBuffer, planBuffer, FFTW_FORWARD,
                                                FFTW_MEASURE);
            fill(n, l, batch.pristine());
            timeBatch(state, batch, n, [&](uint8_t* b) {
                FloatComplex* work = at<FloatComplex>(b, l, 1);
                float* mag = at<float>(b, l, 2);
                const int count = static_cast<int>(n);
                memcpy(work, at<FloatComplex>(b, l, 0), 8 * n);
                auto* data = reinterpret_cast<lv_32fc_t*>(work);
                volk_32fc_32f_multiply_32fc(data, data, at<float>(b, l, 3), count);
                fftwf_execute_dft(plan, reinterpret_cast<fftwf_complex*>(work), reinterpret_cast<fftwf_complex*>(work));
                volk_32fc_magnitude_32f(mag, data, count);
                // From here to the end the steps match the library chain one for one; a change to
                // either chain has to be made in both for the times to stay comparable.
                peers::floorAt(mag, count, kFloor);
                vectorMath<_ZGVbN4v_log10f, log10Scalar>(mag, n);
                peers::multiply(20.0f, mag, count);
                const float top = peers::maximum(mag, count), bottom = peers::minimum(mag, count);
                peers::subtract(bottom, mag, count);
                peers::multiply(255.0f / (top - bottom), mag, count);
                peers::toUint8(mag, reinterpret_cast<uint8_t*>(work), count);
            });
            fftwf_destroy_plan(plan);
        })->Arg(n)->UseManualTime();
    }
}

// ---- Memory and version ----------------------------------------------------

void registerMemory() {
    for (int64_t n : vectorSizes()) {
        for (int tier : g_tiers) {
            const std::string t = "tier" + std::to_string(tier);
            // Allocation has no data to restore, so these benchmarks use Google Benchmark's own
            // timer and one iteration is one allocation with its release.
            benchmark::RegisterBenchmark(("zebsMalloc+zebFree/" + t).c_str(), [=](benchmark::State& state) {
                if (!bindTier(state, tier)) return;
                for (auto _ : state) {
                    float* p = zebsMalloc(static_cast<int32_t>(n));
                    // Makes the pointer count as used, so that an allocation and its release
                    // cannot be optimised away as a pair.
                    benchmark::DoNotOptimize(p);
                    zebFree(p);
                }
                state.SetItemsProcessed(state.iterations());
            })->Arg(n);
            benchmark::RegisterBenchmark(("zebcMalloc+zebFree/" + t).c_str(), [=](benchmark::State& state) {
                if (!bindTier(state, tier)) return;
                for (auto _ : state) {
                    FloatComplex* p = zebcMalloc(static_cast<int32_t>(n));
                    benchmark::DoNotOptimize(p);
                    zebFree(p);
                }
                state.SetItemsProcessed(state.iterations());
            })->Arg(n);
        }
        for (const char* group : {"zebsMalloc+zebFree", "zebcMalloc+zebFree"}) {
            // The fourth letter of the name tells the element size: s in "zebsMalloc" means 4
            // bytes, c in "zebcMalloc" means 8. Renaming the groups would break this test.
            const size_t bytes = static_cast<size_t>(n) * (group[3] == 's' ? 4 : 8);
            benchmark::RegisterBenchmark((std::string(group) + "/posix_memalign32").c_str(),
                                         [=](benchmark::State& state) {
                for (auto _ : state) {
                    void* p = nullptr;
                    // On failure posix_memalign need not leave a usable pointer behind, so p is
                    // set to null, which free accepts.
                    if (posix_memalign(&p, 32, bytes) != 0) p = nullptr;
                    benchmark::DoNotOptimize(p);
                    free(p);
                }
                state.SetItemsProcessed(state.iterations());
            })->Arg(n);
        }
    }
    // The call does not depend on a length, so one benchmark per tier is registered, without Arg.
    for (int tier : g_tiers) {
        benchmark::RegisterBenchmark(("zebGetLibVersion/tier" + std::to_string(tier)).c_str(),
                                     [=](benchmark::State& state) {
            if (!bindTier(state, tier)) return;
            for (auto _ : state) benchmark::DoNotOptimize(zebGetLibVersion());
            state.SetItemsProcessed(state.iterations());
        });
    }
}

// The processor's own name: the CPUID brand string, else /proc/cpuinfo's
// "model name" line.
std::string processorModel() {
    unsigned maxLeaf = 0, b = 0, c = 0, d = 0;
    // Leaf 0x80000000 returns the highest extended leaf in EAX. It is asked first because the
    // brand string is present only if leaves up to 0x80000004 exist.
    __asm__("cpuid" : "=a"(maxLeaf), "=b"(b), "=c"(c), "=d"(d) : "a"(0x80000000u), "c"(0u));
    std::string brand;
    if (maxLeaf >= 0x80000004u) {
        for (unsigned leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf) {
            unsigned r[4];
            __asm__("cpuid" : "=a"(r[0]), "=b"(r[1]), "=c"(r[2]), "=d"(r[3]) : "a"(leaf), "c"(0u));
            // Each of the three leaves yields 16 characters in the order EAX, EBX, ECX, EDX, 48 in
            // all. The registers are stored little-endian, so their bytes are already in text
            // order.
            brand.append(reinterpret_cast<const char*>(r), sizeof r);
        }
        // All 48 bytes were appended, including any NUL padding; going through c_str cuts the
        // string at the first NUL.
        brand = brand.c_str();
        const size_t first = brand.find_first_not_of(' ');
        // Trims blanks at both ends. A brand of blanks alone becomes empty, which lets the
        // /proc/cpuinfo name take its place below.
        brand = first == std::string::npos ? "" : brand.substr(first, brand.find_last_not_of(' ') - first + 1);
    }
    std::string fromCpuinfo;
    if (FILE* f = fopen("/proc/cpuinfo", "r")) {
        char line[512];
        while (fgets(line, sizeof line, f)) {
            // The file repeats this line for each logical processor; the first one is enough, and
            // the loop ends there.
            if (strncmp(line, "model name", 10) != 0) continue;
            const char* colon = strchr(line, ':');
            if (colon) fromCpuinfo = colon + 1;
            break;
        }
        fclose(f);
        while (!fromCpuinfo.empty() && (fromCpuinfo.back() == '\n' || fromCpuinfo.back() == ' '))
            fromCpuinfo.pop_back();
        const size_t first = fromCpuinfo.find_first_not_of(' ');
        fromCpuinfo = first == std::string::npos ? "" : fromCpuinfo.substr(first);
    }
    unsigned version = 0;
    // Leaf 1 packs stepping, model and family into EAX, at bits 0 to 3, 4 to 7 and 8 to 11, with
    // extensions for model at 16 to 19 and family at 20 to 27.
    __asm__("cpuid" : "=a"(version), "=b"(b), "=c"(c), "=d"(d) : "a"(1u), "c"(0u));
    const unsigned baseFamily = (version >> 8) & 15, baseModel = (version >> 4) & 15;
    // The extended family is added when the base field is full at 15. A value of 0x00A20F10 gives
    // 15 + 10 = family 25.
    const unsigned family = baseFamily == 15 ? baseFamily + ((version >> 20) & 255) : baseFamily;
    // The extended model forms the upper four bits. A value of 0x000906EA has family 6, base model
    // 14 and extension 9, so the model is 14 + 144 = 158, with stepping 10.
    const unsigned model = baseFamily >= 6 ? baseModel | (((version >> 16) & 15) << 4) : baseModel;
    return (brand.empty() ? fromCpuinfo : brand) + " (CPUID family " + std::to_string(family) +
           ", model " + std::to_string(model) + ", stepping " + std::to_string(version & 15) + ")";
}

// Returns the first line of a file without its newline, cut at 255 characters. A file that cannot
// be opened or is empty gives an empty string, so the report still gets its entry.
std::string readLine(const char* path) {
    std::string text;
    if (FILE* f = fopen(path, "r")) {
        char line[256];
        if (fgets(line, sizeof line, f)) text = line;
        fclose(f);
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Removes the --zeb_* flags from argv.
void parseOptions(int& argc, char** argv) {
    // Arguments that are kept are moved down within argv. out never exceeds i, so no argument is
    // overwritten before it has been looked at.
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // Returns the text after "=" if the argument is this flag, else null. The "=" must follow
        // the name directly, so a bare flag or a longer name is no match and stays in argv. The
        // character at length is read only after the whole name has matched, so it lies within the
        // string.
        auto value = [&](const char* flag) -> const char* {
            const size_t length = strlen(flag);
            return strncmp(a, flag, length) == 0 && a[length] == '=' ? a + length + 1 : nullptr;
        };
        // The lower bounds on the size factor and the order step keep the loops in vectorSizes and
        // fftOrders finite. Text that is not a number reads as 0, which for the maximum length
        // leaves no vector sizes.
        if (const char* v = value("--zeb_max_elements")) g_options.maxElements = atoll(v);
        else if (const char* v = value("--zeb_size_factor")) g_options.sizeFactor = std::max(2LL, atoll(v));
        else if (const char* v = value("--zeb_max_fft_order")) g_options.maxFftOrder = atoi(v);
        else if (const char* v = value("--zeb_fft_order_step")) g_options.fftOrderStep = std::max(1, atoi(v));
        else if (const char* v = value("--zeb_fftw_measure_max_order")) g_options.fftwMeasureMaxOrder = atoi(v);
        else argv[out++] = argv[i];
    }
    argc = out;
    // Keeps the rule that argv ends in a null pointer. argc can only have shrunk, so the slot
    // exists.
    argv[argc] = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before Google Benchmark sees the arguments, as main gives up on flags it does
    // not recognise.
    parseOptions(argc, argv);
    // Keep a plain run short; an explicit --benchmark_min_time wins.
    std::vector<char*> args(argv, argv + argc);
    bool minTimeGiven = false;
    // Compares the first 20 characters, the length of the flag's name, so any value after it
    // counts as given.
    for (char* a : args) minTimeGiven |= strncmp(a, "--benchmark_min_time", 20) == 0;
    // The argument list holds pointers to modifiable char, so this is an array and not a string
    // literal. Being static, it stays valid for as long as the library may refer to it.
    static char shortMinTime[] = "--benchmark_min_time=0.05";
    if (!minTimeGiven) args.push_back(shortMinTime);
    args.push_back(nullptr);
    // The closing null pointer is not counted, as with argc.
    int count = static_cast<int>(args.size()) - 1;

    // The tiers this processor can run and the library has complete.
    const int processorClass = zebTestProcessorClass();
    std::string tiers;
    for (int tier : {0, 4, 5}) {
        // Tier 0 runs on any processor, tier 4 on classes 4 and 5, and tier 5 on class 5 alone.
        const bool runs = tier == 0 || (tier == 4 && processorClass >= 4 && processorClass <= 5) ||
                          (tier == 5 && processorClass == 5);
        if (!runs) continue;
        // A trial bind shows whether the build has the whole tier. A tier that cannot be bound is
        // reported and left out, so no benchmark is registered for it.
        if (zebTestBindTier(tier) != 1) {
            fprintf(stderr, "note: tier %d is not complete in this build and is not timed\n", tier);
            continue;
        }
        g_tiers.push_back(tier);
        tiers += (tiers.empty() ? "" : ",") + std::to_string(tier);
    }
    // The trial binds leave the last tier tried in place. This returns the library to the tier
    // meant for the processor's class.
    zebTestBindTier(zebTestTierForClass(processorClass));
    // Where tier 5 runs with its wide kernels, its SSE2 kernels are timed too.
    g_wide = zebTestWideSupported() == 1 && std::find(g_tiers.begin(), g_tiers.end(), 5) != g_tiers.end();
    if (g_wide) tiers += ",5_sse2";
    // The custom context goes into the report's header, so stored results show which processor and
    // which tiers they belong to.
    benchmark::AddCustomContext("zeb_processor_class", std::to_string(processorClass));
    benchmark::AddCustomContext("zeb_tiers_timed", tiers);
    benchmark::AddCustomContext("volk_machine", volk_get_machine());
    benchmark::AddCustomContext("zeb_cpu_model", processorModel());
    // Read before any benchmark runs, so it shows how busy the machine already was and helps to
    // judge noisy results.
    benchmark::AddCustomContext("zeb_loadavg_start", readLine("/proc/loadavg"));

    // Registration reads g_options, g_tiers and g_wide, so it must follow the code above that sets
    // them, and it must be complete before the benchmarks are run.
    registerFill();
    registerArithmetic();
    registerFft();
    registerSpectrum();
    registerElementary();
    registerVec();
    registerMemory();
    registerPipeline();

    // Takes the flags it knows out of args and lowers count to match. Whatever remains is unknown,
    // and the next line ends the program with status 1 before any timing.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
