/*
 * Serves a computed mono signal, two cosines plus faint noise, through the same SampleSource
 * interface as other inputs. read() hands it out in pieces of any size and returns 0 once the
 * requested samples are used up; there is no way back to the start.
 */
#include "demo_signal.h"

#include <math.h>
#include <stdint.h>

#include <algorithm>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Tone {
    double frequency;  // in units of the sample rate
    double amplitude;  // 1.0 is full scale
};
constexpr Tone kTones[] = {{0.11, 1.0}, {0.27, 0.3}};
constexpr double kNoiseAmplitude = 0.004;

// A fixed generator, so that every platform sees the same samples.
struct XorShift32 {
    // Must not be zero: the shifts and XORs would then give zero for ever.
    uint32_t state = 0x2545F491u;
    double uniform() {  // in [-1, 1)
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The upper 24 bits divided by 2^23 give 0 to just under 2, and subtracting 1 centres that
        // on zero.
        return (state >> 8) * (1.0 / 8388608.0) - 1.0;
    }
};

class DemoSignal final : public SampleSource {
public:
    explicit DemoSignal(int samples) : samples_(samples) {
        info_.rate = kDemoRate;
        info_.channels = 1;
        info_.frames = samples;
        info_.headerFrames = samples;
        info_.format = "built-in two-tone signal";
        info_.computed = true;
    }
    const AudioInfo& info() const override { return info_; }
    int outputs() const override { return 1; }
    int channelOf(int) const override { return 1; }
    // One block long: nothing to select from.
    bool selectFrames(int64_t, int64_t, int64_t) override { return false; }
    int64_t read(float* const* out, int64_t count) override {
        float* dst = out[0];
        const int64_t n = std::min<int64_t>(count, samples_ - position_);
        for (int64_t i = 0; i < n; ++i, ++position_) {
            double x = kNoiseAmplitude * noise_.uniform();
            // The phase comes from position_, not i, so the tones run on unbroken from one read to
            // the next.
            for (const Tone& tone : kTones) x += tone.amplitude * cos(2.0 * kPi * tone.frequency * position_);
            dst[i] = static_cast<float>(x);
        }
        return n;
    }

private:
    int64_t samples_;
    int64_t position_ = 0;
    XorShift32 noise_;
    AudioInfo info_;
};

}  // namespace

std::unique_ptr<SampleSource> demoSignal(int samples) { return std::make_unique<DemoSignal>(samples); }
