// Standard input as a sample source. A file redirected to it is read in
// place. What ends within its first megabyte is read from memory. A longer WAV, AIFF, AU or Ogg stream is read as it
// arrives, when nothing needs to seek in it (no --start); any other is
// copied to an unlinked temporary file first, up to a bound,
// so that formats read by seeking (FLAC, CAF, ...) and --start work on a
// pipe without filling the disk.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "audio/sample_source.h"

// The most standard input copied to a temporary file unless --stdin-limit
// says otherwise.
constexpr int64_t kDefaultStdinLimit = int64_t{1} << 30;

// channel as for openAudioFile; mustSeek: the analysis seeks (--start). On failure returns null with the reason.
std::unique_ptr<SampleSource> openStandardInput(int channel, bool mustSeek, int64_t copyLimit,
                                                std::string& reason);

// "1 GiB", "512 MiB", "300 kB": a size for messages.
std::string sizeText(int64_t bytes);
