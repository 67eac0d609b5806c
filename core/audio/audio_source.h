// Audio files read through libsndfile as a SampleSource: each channel on
// its own, one channel, or the mix of all of them. In zeb_core_audio, so
// that users of the core that read no audio files need no libsndfile.
#pragma once

#include <memory>
#include <string>

#include "audio/sample_source.h"

// Opens path for channel (1-based, kMixChannels or kEachChannel; each
// channel of a file with more than kMostChannelsShown reads as the mix). On
// failure returns null and sets reason to a short text that names no path.
std::unique_ptr<SampleSource> openAudioFile(const std::string& path, int channel, std::string& reason);
// As openAudioFile for what arrives on standard input, which is first
// copied to an unlinked temporary file, so that every format libsndfile
// reads (those that seek too) and --start work on a pipe.
std::unique_ptr<SampleSource> openStandardInput(int channel, std::string& reason);
