// One channel of an audio file as a sliding window of float frames: the
// analysis core's reader (libsndfile) fills it a chunk at a time, and frames
// no block needs any more are dropped, so a file of any length costs the
// same memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SampleSource;

namespace halvozeb::archive {

struct AudioHeader {
  int64_t frames = 0;
  int sampleRate = 0;
  int channels = 0;
  std::string format;  // "WAV (Microsoft), 16 bit PCM" and the like
  // Set when the file holds fewer frames than its header gives (a file cut
  // short); frames then counts what is there.
  std::string truncation;
};

// Opens the file only for its header; throws std::runtime_error with the
// reason when it cannot be used.
AudioHeader probeAudio(const std::string& path);

class BlockReader {
 public:
  // Reads channel `channel` (0-based) of frames [begin, end) of the file.
  BlockReader(const std::string& path, int channel, int64_t begin, int64_t end, int64_t chunkFrames = 65536);
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // Frames [first, first + count) of the file, or null when the file ends
  // before first + count (then ended() is true). Frames before keepFrom are
  // no longer needed and may be dropped; first must not lie before an
  // earlier call's keepFrom.
  const float* frames(int64_t first, int64_t count, int64_t keepFrom);

  // How far the file could be read (end, unless it ended early).
  int64_t framesAvailable() const { return ended_ ? bufferEnd_ : end_; }
  bool ended() const { return ended_; }
  // The reader's reason when a read failed (empty when the data just ended).
  const std::string& error() const { return error_; }
  // Samples that were not finite numbers, read as 0, and the first one's frame.
  int64_t nonFinite() const { return nonFinite_; }
  int64_t firstNonFinite() const { return firstNonFinite_; }

 private:
  void fill(int64_t until);
  void screen(float* x, int64_t count, int64_t firstFrame);

  std::unique_ptr<SampleSource> source_;
  int64_t end_;
  int64_t chunk_;
  std::vector<float> window_;  // frames [bufferStart_, bufferEnd_)
  int64_t bufferStart_;
  int64_t bufferEnd_;
  bool ended_ = false;
  std::string error_;
  int64_t nonFinite_ = 0;
  int64_t firstNonFinite_ = -1;
};

}  // namespace halvozeb::archive
