// The sums of one task: a stretch of one file cut at the edges of the
// intervals of absolute time (multiples of the interval since 1970-01-01),
// and within each piece the Welch blocks laid from the piece's first frame
// (a block never crosses an edge; a remainder shorter than a block is left
// out of the spectra but counted as audio). The Welch average of a piece is
// the analysis core's WelchAccumulator fed with the piece's frames; the 1 s
// blocks of the 1 Hz spectrum come from the same window of frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvozeb::archive {

struct StretchRequest {
  std::string path;
  int channel = 0;
  int64_t begin = 0;      // first frame of the stretch
  int64_t end = 0;        // one past its last frame
  int64_t startNs = 0;    // UTC time of the file's frame 0, ns since 1970
  int sampleRate = 0;
  int64_t intervalNs = 0;
  int64_t blockLength = 0;  // power of two
  int64_t blockHop = 0;
  bool oneHertz = false;    // also 1 s blocks (n = the sample rate), hop n/2
};

struct IntervalSums {
  std::vector<int64_t> interval;    // index: start = interval * intervalNs
  std::vector<int64_t> frames;      // frames of audio in it from this stretch
  std::vector<int64_t> blocks;      // blocks in the spectrum sums
  std::vector<double> density;      // intervals x (blockLength/2 + 1): the one-sided
                                    // density of the blocks (FS^2/Hz) times their count
  std::vector<int64_t> oneHertzBlocks;
  std::vector<double> oneHertzPower;  // intervals x (sampleRate/2 + 1)
  double oneHertzWindowSquares = 0;
  int64_t framesRead = 0;
  bool endedEarly = false;
  std::string readError;  // the reader's reason, when a read failed
  int64_t nonFinite = 0;  // samples that were not finite numbers, read as 0
  int64_t firstNonFinite = -1;
};

// Interval of frame j of a file whose frame 0 is at startNs.
int64_t intervalOfFrame(int64_t startNs, int sampleRate, int64_t intervalNs, int64_t frame);
// First frame at or after the start of interval `interval`.
int64_t firstFrameOfInterval(int64_t startNs, int sampleRate, int64_t intervalNs, int64_t interval);

IntervalSums accumulateStretch(const StretchRequest& request);

}  // namespace halvozeb::archive
