// A sample source passed through unchanged while it notes whether any sample
// it gave was other than zero, so that digital silence is said to be such
// rather than drawn as a spectrum at the level floor.
#pragma once

#include <memory>

#include "audio/sample_source.h"

class SilenceWatch final : public SampleSource {
public:
    explicit SilenceWatch(std::unique_ptr<SampleSource> source) : source_(std::move(source)) {}
    const AudioInfo& info() const override { return source_->info(); }
    int outputs() const override { return source_->outputs(); }
    int channelOf(int output) const override { return source_->channelOf(output); }
    int64_t read(float* const* dst, int64_t frames) override;
    std::string error() const override { return source_->error(); }
    bool selectFrames(int64_t first, int64_t count, int64_t promised) override {
        return source_->selectFrames(first, count, promised);
    }
    // Every sample read so far was +0 or -0 (true before the first).
    bool allZero() const { return allZero_; }

private:
    std::unique_ptr<SampleSource> source_;
    bool allZero_ = true;
};
