// The samples for the analysis, read block by block: each channel of an
// audio file on its own, one channel, or the mix of all of them (audio/
// audio_source.h, through libsndfile); or any other source of float frames,
// such as the tool's built-in demo signal.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

struct AudioInfo {
    double rate = 0.0;
    int channels = 0;
    int64_t frames = 0;        // as libsndfile gives it; see lengthKnown
    // As the file's header gives it, where libsndfile cut it down to the data
    // present (a WAV or AIFF file cut short); otherwise frames.
    int64_t headerFrames = 0;
    bool lengthKnown = true;   // false: the file does not say, or it streams in (read to its end)
    // The length is the decoder's estimate (MP3, whose header, if any, need
    // not match the frames decoded), not a count the file holds.
    bool lengthEstimated = false;
    std::string format;        // e.g. "WAV, 16-bit PCM"
    bool streamed = false;     // read from a pipe as it arrives
    // The largest sample the format holds, as read (32767/32768 for 16-bit
    // PCM; 1 for float and what has no fixed largest code).
    float fullScale = 1.0f;
    // Made by the program (the tool's demo signal), not read: its tones are
    // specified by level, and their sum passing 1 is no fault of a recording.
    bool computed = false;
};

// Which channels are analysed.
constexpr int kEachChannel = -1;  // each on its own (the default)
constexpr int kMixChannels = 0;   // their mean
// More channels than this are mixed unless one is chosen: the plots have no
// room for each.
constexpr int kMostChannelsShown = 8;

class SampleSource {
public:
    virtual ~SampleSource() = default;
    virtual const AudioInfo& info() const = 0;
    // The streams read: the file's channels, or one.
    virtual int outputs() const = 0;
    // The channel (1-based) each stream holds, 0 for the mix.
    virtual int channelOf(int output) const = 0;
    // Up to frames frames into dst[0..outputs()); fewer only at the end, 0
    // after it. Returns the number read, or -1 after a read error (see
    // error()).
    virtual int64_t read(float* const* dst, int64_t frames) = 0;
    virtual std::string error() const { return {}; }
    // Narrows the source to count frames from first (a seek, nothing read);
    // info().frames becomes count and info().headerFrames promised. False
    // when the source cannot seek (a stream narrows from its start only).
    virtual bool selectFrames(int64_t first, int64_t count, int64_t promised) = 0;
};
