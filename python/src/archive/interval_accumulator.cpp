#include "interval_accumulator.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "block_power.h"
#include "block_reader.h"

namespace halvozeb::archive {
namespace {

using Wide = __int128;
constexpr Wide kNsPerSecond = 1000000000;

Wide floorDiv(Wide a, Wide b) {
  Wide q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

Wide ceilDiv(Wide a, Wide b) { return -floorDiv(-a, b); }

// A cursor of blocks of one length through a piece.
struct Cursor {
  int64_t length;
  int64_t hop;
  int64_t next;
  int64_t end;
  bool more() const { return next + length <= end; }
};

}  // namespace

int64_t intervalOfFrame(int64_t startNs, int sampleRate, int64_t intervalNs, int64_t frame) {
  const Wide t = Wide(startNs) * sampleRate + Wide(frame) * kNsPerSecond;
  return static_cast<int64_t>(floorDiv(t, Wide(intervalNs) * sampleRate));
}

int64_t firstFrameOfInterval(int64_t startNs, int sampleRate, int64_t intervalNs, int64_t interval) {
  const Wide edge = Wide(interval) * intervalNs * sampleRate - Wide(startNs) * sampleRate;
  return static_cast<int64_t>(ceilDiv(edge, kNsPerSecond));
}

IntervalSums accumulateStretch(const StretchSpec& spec) {
  if (spec.sampleRate <= 0 || spec.intervalNs <= 0 || spec.blockHop <= 0 || spec.end < spec.begin)
    throw std::invalid_argument("bad stretch");
  BlockPower power(spec.blockLength);
  const int64_t oneHertzLength = spec.sampleRate;
  std::unique_ptr<ChirpBlockPower> oneHertz;
  if (spec.oneHertz) oneHertz = std::make_unique<ChirpBlockPower>(oneHertzLength);
  BlockReader reader(spec.path, spec.channel, spec.begin, spec.end);

  IntervalSums sums;
  sums.windowSquares = power.windowSquares();
  if (oneHertz) sums.oneHertzWindowSquares = oneHertz->windowSquares();
  const std::size_t bins = static_cast<std::size_t>(power.bins());
  const std::size_t oneHertzBins = oneHertz ? static_cast<std::size_t>(oneHertz->bins()) : 0;

  int64_t pieceStart = spec.begin;
  while (pieceStart < spec.end && pieceStart < reader.framesAvailable()) {
    const int64_t interval = intervalOfFrame(spec.startNs, spec.sampleRate, spec.intervalNs, pieceStart);
    const int64_t pieceEnd =
        std::min(spec.end, firstFrameOfInterval(spec.startNs, spec.sampleRate, spec.intervalNs, interval + 1));
    sums.interval.push_back(interval);
    sums.power.resize(sums.power.size() + bins, 0.0);
    sums.oneHertzPower.resize(sums.oneHertzPower.size() + oneHertzBins, 0.0);
    double* row = sums.power.data() + sums.power.size() - bins;
    double* oneHertzRow = oneHertz ? sums.oneHertzPower.data() + sums.oneHertzPower.size() - oneHertzBins : nullptr;
    int64_t blocks = 0, oneHertzBlocks = 0;

    Cursor welch{spec.blockLength, spec.blockHop, pieceStart, pieceEnd};
    Cursor second{oneHertzLength, oneHertzLength / 2, pieceStart, oneHertz ? pieceEnd : pieceStart};
    while (welch.more() || second.more()) {
      const bool takeWelch = welch.more() && (!second.more() || welch.next <= second.next);
      Cursor& cursor = takeWelch ? welch : second;
      const int64_t keepFrom = std::min(welch.more() ? welch.next : pieceEnd, second.more() ? second.next : pieceEnd);
      // The 1 s blocks go two to a transform where the piece holds two.
      const bool pair = !takeWelch && cursor.next + cursor.hop + cursor.length <= cursor.end;
      const int64_t span = pair ? cursor.hop + cursor.length : cursor.length;
      const float* x = reader.frames(cursor.next, span, keepFrom);
      if (!x) break;
      if (takeWelch) {
        power.add(x, row);
        ++blocks;
      } else if (pair) {
        oneHertz->addPair(x, x + cursor.hop, oneHertzRow);
        oneHertzBlocks += 2;
      } else {
        oneHertz->add(x, oneHertzRow);
        ++oneHertzBlocks;
      }
      cursor.next += pair ? 2 * cursor.hop : cursor.hop;
    }
    // The rest of the piece, so that its audio is counted (or the early end seen).
    reader.frames(pieceEnd - 1, 1, pieceEnd - 1);
    const int64_t available = std::min(pieceEnd, reader.framesAvailable());
    sums.frames.push_back(std::max<int64_t>(0, available - pieceStart));
    sums.blocks.push_back(blocks);
    sums.oneHertzBlocks.push_back(oneHertzBlocks);
    pieceStart = pieceEnd;
  }
  // A last piece the file did not reach holds nothing.
  while (!sums.frames.empty() && sums.frames.back() == 0) {
    sums.interval.pop_back();
    sums.frames.pop_back();
    sums.blocks.pop_back();
    sums.oneHertzBlocks.pop_back();
    sums.power.resize(sums.power.size() - bins);
    sums.oneHertzPower.resize(sums.oneHertzPower.size() - oneHertzBins);
  }
  sums.framesRead = reader.framesAvailable() - spec.begin;
  sums.endedEarly = reader.ended() && reader.framesAvailable() < spec.end;
  return sums;
}

}  // namespace halvozeb::archive
