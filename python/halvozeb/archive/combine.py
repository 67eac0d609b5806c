"""The tasks' sums on one grid of intervals, added in the plan's order (the
files' time order, then the stretches within a file) in double precision:
the same bits whatever the number of workers or the order tasks finished in.
Results are added as soon as every earlier one is in, so only the tasks that
finished ahead of their turn wait in memory, besides the grid itself."""

import dataclasses
from typing import Optional

import numpy as np

from . import bands


@dataclasses.dataclass
class Combined:
    first_interval: int
    frames: np.ndarray            # (intervals,)
    blocks: np.ndarray
    density: np.ndarray           # (intervals, bins): sums of one-sided densities
    hmd_blocks: Optional[np.ndarray] = None
    hmd: Optional[np.ndarray] = None
    third_octave: Optional[np.ndarray] = None

    def trimmed(self):
        """Without the intervals before the first and after the last audio;
        None when there is none."""
        present = np.flatnonzero(self.frames)
        if not len(present):
            return None
        a, b = present[0], present[-1] + 1
        cut = lambda x: None if x is None else x[a:b]  # noqa: E731
        return Combined(self.first_interval + int(a), cut(self.frames), cut(self.blocks), cut(self.density),
                        cut(self.hmd_blocks), cut(self.hmd), cut(self.third_octave))


class InOrder:
    """Adds results in the plan's order as they arrive in any order."""

    def __init__(self, first_interval, count, bins, sample_rate, with_hmd, take_turn):
        self.combined = Combined(first_interval, np.zeros(count, np.int64), np.zeros(count, np.int64),
                                 np.zeros((count, bins)))
        self.with_hmd = with_hmd
        if with_hmd:
            hmd_bands = len(bands.hybrid_millidecade(sample_rate)[0])
            third_bands = len(bands.third_octaves(sample_rate / 2.0, 1.0)[0])
            self.combined.hmd_blocks = np.zeros(count, np.int64)
            self.combined.hmd = np.zeros((count, hmd_bands))
            self.combined.third_octave = np.zeros((count, third_bands))
        self.take_turn = take_turn  # index -> a result already at hand (from the cache), or None
        self.waiting = {}
        self.next = 0

    def add(self, index, result):
        self.waiting[index] = result
        self.advance()

    def advance(self):
        while True:
            if self.next in self.waiting:
                result = self.waiting.pop(self.next)
            else:
                result = self.take_turn(self.next)
                if result is None:
                    return
            if "error" not in result:
                self._add(result)
            self.next += 1

    def _add(self, r):
        c = self.combined
        for row, interval in enumerate(r["interval"]):
            at = int(interval) - c.first_interval
            c.frames[at] += r["frames"][row]
            c.blocks[at] += r["blocks"][row]
            c.density[at] += r["density"][row]
            if self.with_hmd:
                c.hmd_blocks[at] += r["hmd_blocks"][row]
                c.hmd[at] += r["hmd"][row]
                c.third_octave[at] += r["third_octave"][row]
