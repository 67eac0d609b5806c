// Streaming reader of one channel of an audio file through libsndfile: the
// frames of a stretch come in chunks into a window that holds only what the
// blocks still need, so a file of any length costs the same memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace halvozeb::archive {

struct AudioInfo {
  int64_t frames = 0;
  int sampleRate = 0;
  int channels = 0;
  std::string format;  // "WAV PCM_16" and the like
  // libsndfile's note when a chunk is shorter than the header says (a file
  // cut short: "data : 1920000 (should be 639946)"); frames then counts
  // what is there.
  std::string truncation;
};

// Opens the file only for its header; throws std::runtime_error with
// libsndfile's reason when it cannot be read.
AudioInfo probeAudio(const std::string& path);

class BlockReader {
 public:
  // Reads channel `channel` of frames [begin, end) of the file.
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
  int sampleRate() const { return info_.sampleRate; }

 private:
  bool fill(int64_t until);

  SNDFILE* file_ = nullptr;
  AudioInfo info_;
  int channel_;
  int64_t end_;
  int64_t chunk_;
  std::vector<float> window_;       // frames [bufferStart_, bufferEnd_)
  std::vector<float> interleaved_;  // one chunk as the file holds it
  int64_t bufferStart_;
  int64_t bufferEnd_;
  bool ended_ = false;
};

}  // namespace halvozeb::archive
