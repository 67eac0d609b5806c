/*
 * Cuts a stretch of a file at the edges of absolute time intervals and collects one row of
 * spectral sums per piece. accumulateStretch finds each piece with the two frame and interval
 * functions, then feeds its frames to a fresh Welch accumulator while the 1 s blocks follow behind
 * from the same BlockReader. The reader only moves forward, so the frames it may drop are set by
 * whichever of the two is further back. A file that ends early closes the current piece with what
 * it gave.
 */
#include "interval_accumulator.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "analysis/welch.h"
#include "block_power.h"
#include "block_reader.h"

namespace halvozeb::archive {
namespace {

using Wide = __int128;
// 128 bits are needed because nanoseconds since 1970, about 1.7e18 today, times a sample rate
// overflow 64 bits.
constexpr Wide kNsPerSecond = 1000000000;

// C++ division truncates toward zero, which would put times before 1970 one interval late: -7 / 2
// gives -3, the floor is -4.
Wide floorDiv(Wide a, Wide b) {
  Wide q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

Wide ceilDiv(Wide a, Wide b) { return -floorDiv(-a, b); }


}  // namespace

// Time is kept multiplied by the sample rate, so nothing is rounded before the division. A file
// starting at 59.5 s with 48000 Hz and 60 s intervals has frame 24000 at 60 s, in interval 1.
int64_t intervalOfFrame(int64_t startNs, int sampleRate, int64_t intervalNs, int64_t frame) {
  const Wide t = Wide(startNs) * sampleRate + Wide(frame) * kNsPerSecond;
  return static_cast<int64_t>(floorDiv(t, Wide(intervalNs) * sampleRate));
}

// Rounding up makes this agree with intervalOfFrame: the first frame of the next interval lies
// after any frame of this one, so the loop over pieces always advances.
int64_t firstFrameOfInterval(int64_t startNs, int sampleRate, int64_t intervalNs, int64_t interval) {
  const Wide edge = Wide(interval) * intervalNs * sampleRate - Wide(startNs) * sampleRate;
  return static_cast<int64_t>(ceilDiv(edge, kNsPerSecond));
}

IntervalSums accumulateStretch(const StretchRequest& request) {
  if (request.sampleRate <= 0 || request.intervalNs <= 0 || request.blockHop <= 0 || request.end < request.begin)
    throw std::invalid_argument("bad stretch");
  int order = 0;
  while ((int64_t{1} << order) < request.blockLength) ++order;
  const BlockLayout layout = blockLayout(order, static_cast<int>(request.blockHop));
  const int64_t oneHertzLength = request.sampleRate;
  std::unique_ptr<ChirpBlockPower> oneHertz;
  if (request.oneHertz) oneHertz = std::make_unique<ChirpBlockPower>(oneHertzLength);
  BlockReader reader(request.path, request.channel, request.begin, request.end);

  IntervalSums sums;
  if (oneHertz) sums.oneHertzWindowSquares = oneHertz->windowSquares();
  const std::size_t bins = static_cast<std::size_t>(layout.bins);
  const std::size_t oneHertzBins = oneHertz ? static_cast<std::size_t>(oneHertz->bins()) : 0;
  constexpr int64_t kFeed = 16384;  // frames handed to the Welch average at a time

  int64_t pieceStart = request.begin;
  while (pieceStart < request.end && pieceStart < reader.framesAvailable()) {
    const int64_t interval = intervalOfFrame(request.startNs, request.sampleRate, request.intervalNs, pieceStart);
    const int64_t pieceEnd =
        std::min(request.end, firstFrameOfInterval(request.startNs, request.sampleRate, request.intervalNs, interval + 1));
    WelchAccumulator welch(layout, 1, static_cast<double>(request.sampleRate));
    if (!welch.ok()) throw std::bad_alloc();
    sums.oneHertzPower.resize(sums.oneHertzPower.size() + oneHertzBins, 0.0);
    // Taken after the resize, which may move the rows; the vector keeps its size until the piece's
    // blocks are done.
    double* oneHertzRow = oneHertz ? sums.oneHertzPower.data() + sums.oneHertzPower.size() - oneHertzBins : nullptr;
    int64_t oneHertzBlocks = 0;
    int64_t second = pieceStart;  // the next 1 s block
    const int64_t hop = oneHertzLength / 2;
    // The 1 s blocks that end by `until`, two to a transform: a block alone
    // only at the end of the piece's frames (last).
    auto oneHertzBlocksTo = [&](int64_t until, bool last) {
      while (oneHertz && second + oneHertzLength <= until) {
        const bool pair = second + hop + oneHertzLength <= until;
        // Wait for the partner's frames. At 48000 Hz a block fits once 48000 frames are in, but
        // the pair needs 72000, so with feeds of 16384 it runs at 81920.
        if (!pair && !last) break;
        const float* block = reader.frames(second, pair ? hop + oneHertzLength : oneHertzLength, second);
        if (pair) {
          oneHertz->addPair(block, block + hop, oneHertzRow);
          oneHertzBlocks += 2;
          second += 2 * hop;
        } else {
          oneHertz->add(block, oneHertzRow);
          ++oneHertzBlocks;
          second += hop;
        }
      }
    };
    int64_t at = pieceStart;
    while (at < pieceEnd) {
      int64_t count = std::min(kFeed, pieceEnd - at);
      // The 1 s blocks lag behind the Welch feed, so frames from second on must stay in the
      // window.
      const float* x = reader.frames(at, count, oneHertz ? std::min(at, second) : at);
      if (!x) {  // the file ended inside: what is there still counts
        count = reader.framesAvailable() - at;
        if (count <= 0) break;
        x = reader.frames(at, count, oneHertz ? std::min(at, second) : at);
      }
      welch.add(&x, count);
      at += count;
      const bool last = at >= pieceEnd || (reader.ended() && at >= reader.framesAvailable());
      oneHertzBlocksTo(at, last);
      if (last) break;
    }
    // Flushes a block still waiting for a partner; if the last blocks were already taken, this
    // adds nothing.
    oneHertzBlocksTo(at, true);  // a file that ended on a chunk's edge
    const int64_t frames = at - pieceStart;
    // The end of the file shows only on reading, so a piece may turn out empty; its row of zeros
    // is taken back to keep the rows in step with interval.
    if (frames == 0) {
      sums.oneHertzPower.resize(sums.oneHertzPower.size() - oneHertzBins);
      break;
    }
    sums.interval.push_back(interval);
    sums.frames.push_back(frames);
    sums.blocks.push_back(welch.blocks());
    sums.oneHertzBlocks.push_back(oneHertzBlocks);
    const std::vector<double> density = welch.density(0);
    // The average times its block count is a sum again, so rows of one interval from several
    // stretches can be added. A piece without a density still gets a full row of zeros.
    for (std::size_t k = 0; k < bins; ++k)
      sums.density.push_back(density.empty() ? 0.0 : density[k] * static_cast<double>(welch.blocks()));
    pieceStart = pieceEnd;
  }
  sums.framesRead = reader.framesAvailable() - request.begin;
  sums.endedEarly = reader.ended() && reader.framesAvailable() < request.end;
  sums.readError = reader.error();
  sums.nonFinite = reader.nonFinite();
  sums.firstNonFinite = reader.firstNonFinite();
  return sums;
}

}  // namespace halvozeb::archive
