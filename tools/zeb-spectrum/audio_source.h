// Mono samples for the analysis: one channel of an audio file or the mix of
// all of them, read block by block, or the built-in demo signal.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

struct AudioInfo {
    double rate = 0.0;
    int channels = 0;
    int64_t frames = 0;
    std::string format;  // e.g. "WAV, 16-bit PCM"
};

class SampleSource {
public:
    virtual ~SampleSource() = default;
    virtual const AudioInfo& info() const = 0;
    // Up to count samples into dst; fewer only at the end. Returns the number
    // read, or -1 after a read error (see error()).
    virtual int64_t read(float* dst, int64_t count) = 0;
    virtual std::string error() const { return {}; }
    // Narrows the source to count frames from first (a seek, nothing read);
    // info().frames becomes count. False when the source cannot seek.
    virtual bool selectFrames(int64_t first, int64_t count) = 0;
};

// Opens path for channel (1-based; 0 mixes all channels). On failure returns
// null and sets reason to a short text that names no path.
std::unique_ptr<SampleSource> openAudioFile(const std::string& path, int channel, std::string& reason);
// As openAudioFile for what arrives on standard input, which is first
// copied to an unlinked temporary file, so that every format libsndfile
// reads (those that seek too) and --start work on a pipe.
std::unique_ptr<SampleSource> openStandardInput(int channel, std::string& reason);
