// Audio files read through libsndfile as a SampleSource: each channel on
// its own, one channel, or the mix of all of them. In zeb_core_audio, so
// that users of the core that read no audio files need no libsndfile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/sample_source.h"

// Opens path for channel (1-based, kMixChannels or kEachChannel; each
// channel of a file with more than kMostChannelsShown reads as the mix). On
// failure returns null and sets reason to a short text that names no path.
std::unique_ptr<SampleSource> openAudioFile(const std::string& path, int channel, std::string& reason);
// As openAudioFile for an open descriptor (a file, or a pipe that
// libsndfile reads as it arrives), which the source then owns.
std::unique_ptr<SampleSource> openAudioDescriptor(int fd, int channel, std::string& reason, bool streamed);
// As openAudioFile for bytes held in memory.
std::unique_ptr<SampleSource> openAudioBytes(std::shared_ptr<const std::vector<char>> bytes, int channel,
                                             std::string& reason);
// The major format (SF_FORMAT_WAV, ...) of the bytes, or 0 when libsndfile
// does not read them; they may be the start of a longer stream.
int audioFormatOf(std::shared_ptr<const std::vector<char>> bytes);
