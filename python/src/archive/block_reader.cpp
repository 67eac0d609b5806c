/*
 * Opens an audio file, either to report its header or to serve one channel as a window of frames
 * that moves forward. A call to frames answers from window_ when it can; otherwise it drops what
 * the caller has finished with and lets fill read on, at least a chunk at a time, with screen
 * cleaning float data on the way. Positions are frame numbers of the file throughout, and a short
 * or failed read ends the reader for good.
 */
#include "block_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "audio/audio_source.h"

namespace halvozeb::archive {
namespace {

std::unique_ptr<SampleSource> open(const std::string& path, int channel) {
  std::string reason;
  std::unique_ptr<SampleSource> source = openAudioFile(path, channel + 1, reason);
  if (!source) throw std::runtime_error(reason);
  const double rate = source->info().rate;
  // Written as a negated range so that a NaN rate is refused too; the upper bound keeps the later
  // cast to int in range. A rate of 44100.5 fails the second test.
  if (!(rate >= 1.0 && rate <= 1e9) || rate != std::floor(rate))
    throw std::runtime_error("has a sample rate that is not a whole number of hertz");
  return source;
}

}  // namespace

AudioHeader probeAudio(const std::string& path) {
  const std::unique_ptr<SampleSource> source = open(path, 0);
  const AudioInfo& info = source->info();
  AudioHeader header;
  header.frames = info.frames;
  header.sampleRate = static_cast<int>(info.rate);
  header.channels = info.channels;
  header.format = info.format;
  if (info.lengthKnown && info.headerFrames > info.frames)
    header.truncation = "its header gives " + std::to_string(info.headerFrames) + " frames, the file holds " +
                        std::to_string(info.frames);
  return header;
}

BlockReader::BlockReader(const std::string& path, int channel, int64_t begin, int64_t end, int64_t chunkFrames)
    : end_(end), chunk_(chunkFrames), bufferStart_(begin), bufferEnd_(begin) {
  // Checked before open adds 1 to the channel, which would turn -1 into 0.
  if (channel < 0) throw std::runtime_error("no such channel");
  source_ = open(path, channel);
  if (!source_->selectFrames(begin, end - begin, end - begin))
    throw std::runtime_error("cannot seek to frame " + std::to_string(begin));
}

BlockReader::~BlockReader() = default;

// A NaN or an infinity in one sample would spoil its interval's sums: it is
// read as 0 (so only the blocks that hold it change) and counted.
void BlockReader::screen(float* x, int64_t count, int64_t firstFrame) {
  // An exponent of all ones marks both; the scan over the bits vectorises.
  uint32_t worst = 0;
  for (int64_t i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, x + i, sizeof bits);
    const uint32_t exponent = bits & 0x7f800000u;
    worst = exponent > worst ? exponent : worst;
  }
  // Finite data, the usual case, leaves after one pass without a write. The largest finite
  // exponent is 0x7f000000, so the maximum reaches the mask only if a sample is NaN or infinite.
  if (worst != 0x7f800000u) return;
  for (int64_t i = 0; i < count; ++i)
    if (!std::isfinite(x[i])) {
      if (firstNonFinite_ < 0) firstNonFinite_ = firstFrame + i;
      ++nonFinite_;
      x[i] = 0.0f;
    }
}

void BlockReader::fill(int64_t until) {
  // With 65536 frames buffered, a chunk of 65536 and end_ at 100000, a request up to 81920 is
  // raised to 131072 and then cut to 100000.
  until = std::min(std::max(until, bufferEnd_ + chunk_), end_);
  while (bufferEnd_ < until && !ended_) {
    const int64_t want = until - bufferEnd_;
    const std::size_t at = window_.size();
    window_.resize(at + static_cast<std::size_t>(want));
    // Taken after the resize, which may move the buffer.
    float* into = window_.data() + at;
    const int64_t got = source_->read(&into, want);
    window_.resize(at + static_cast<std::size_t>(std::max<int64_t>(got, 0)));
    if (got < 0) error_ = source_->error();
    // Integer PCM (whose largest sample lies below 1) cannot hold them.
    if (source_->info().fullScale >= 1.0f) screen(window_.data() + at, std::max<int64_t>(got, 0), bufferEnd_);
    if (got > 0) bufferEnd_ += got;
    if (got < want) ended_ = true;
  }
}

const float* BlockReader::frames(int64_t first, int64_t count, int64_t keepFrom) {
  if (first + count > end_) return nullptr;
  if (first + count > bufferEnd_) {
    // Erasing waits until more data is needed, so buffered requests move nothing. A pointer
    // returned earlier is invalid once this branch runs.
    const int64_t drop = std::min(keepFrom, bufferEnd_) - bufferStart_;
    if (drop > 0) {
      window_.erase(window_.begin(), window_.begin() + drop);
      bufferStart_ += drop;
    }
    fill(first + count);
    if (first + count > bufferEnd_) return nullptr;
  }
  return window_.data() + (first - bufferStart_);
}

}  // namespace halvozeb::archive
