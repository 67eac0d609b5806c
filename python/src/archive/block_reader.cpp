#include "block_reader.h"

#include <sndfile.h>

#include <algorithm>
#include <stdexcept>

namespace halvozeb::archive {
namespace {

std::string formatName(int format) {
  SF_FORMAT_INFO major{}, minor{};
  major.format = format & SF_FORMAT_TYPEMASK;
  minor.format = format & SF_FORMAT_SUBMASK;
  std::string name = sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.extension
                         ? major.extension
                         : "?";
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &minor, sizeof minor) == 0 && minor.name)
    name += std::string(" ") + minor.name;
  return name;
}

SNDFILE* openAudio(const std::string& path, AudioInfo& info) {
  SF_INFO sf{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sf);
  if (!file) throw std::runtime_error(sf_strerror(nullptr));
  if (sf.samplerate <= 0 || sf.channels <= 0) {
    sf_close(file);
    throw std::runtime_error("no sample rate or no channels in the header");
  }
  info.frames = sf.frames;
  info.sampleRate = sf.samplerate;
  info.channels = sf.channels;
  info.format = formatName(sf.format);
  char log[8192] = {};
  sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
  const std::string text(log);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.find("(should be") != std::string::npos && line.rfind("RIFF", 0) != 0 && line.rfind("FORM", 0) != 0) {
      info.truncation = line;
      break;
    }
    at = end + 1;
  }
  return file;
}

}  // namespace

AudioInfo probeAudio(const std::string& path) {
  AudioInfo info;
  sf_close(openAudio(path, info));
  return info;
}

BlockReader::BlockReader(const std::string& path, int channel, int64_t begin, int64_t end, int64_t chunkFrames)
    : channel_(channel), end_(end), chunk_(chunkFrames), bufferStart_(begin), bufferEnd_(begin) {
  file_ = openAudio(path, info_);
  if (channel < 0 || channel >= info_.channels) {
    sf_close(file_);
    throw std::runtime_error("no channel " + std::to_string(channel + 1) + " (the file has " +
                             std::to_string(info_.channels) + ")");
  }
  if (begin > 0 && sf_seek(file_, begin, SEEK_SET) != begin) {
    sf_close(file_);
    throw std::runtime_error("cannot seek to frame " + std::to_string(begin));
  }
  if (info_.channels > 1) interleaved_.resize(static_cast<std::size_t>(chunk_ * info_.channels));
}

BlockReader::~BlockReader() { sf_close(file_); }

bool BlockReader::fill(int64_t until) {
  until = std::min(std::max(until, bufferEnd_ + chunk_), end_);
  while (bufferEnd_ < until && !ended_) {
    const int64_t want = std::min(chunk_, until - bufferEnd_);
    const std::size_t at = window_.size();
    sf_count_t got = 0;
    if (info_.channels == 1) {  // straight into the window
      window_.resize(at + static_cast<std::size_t>(want));
      got = sf_readf_float(file_, window_.data() + at, want);
      window_.resize(at + static_cast<std::size_t>(std::max<sf_count_t>(got, 0)));
    } else {
      got = sf_readf_float(file_, interleaved_.data(), want);
      window_.resize(at + static_cast<std::size_t>(std::max<sf_count_t>(got, 0)));
      for (sf_count_t i = 0; i < got; ++i) window_[at + i] = interleaved_[i * info_.channels + channel_];
    }
    bufferEnd_ += std::max<sf_count_t>(got, 0);
    if (got < want) ended_ = true;
  }
  return true;
}

const float* BlockReader::frames(int64_t first, int64_t count, int64_t keepFrom) {
  if (first + count > end_) return nullptr;
  if (first + count > bufferEnd_) {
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
