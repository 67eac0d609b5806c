"""The tasks' sums on one grid of intervals, added in the plan's order (the
files' time order, then the stretches within a file) in double precision:
the same bits whatever the number of workers or the order tasks finished in."""

import dataclasses
from typing import Optional

import numpy as np


@dataclasses.dataclass
class Combined:
    first_interval: int
    frames: np.ndarray            # (intervals,)
    blocks: np.ndarray
    density: np.ndarray           # (intervals, bins): sums of one-sided densities
    hmd_blocks: Optional[np.ndarray] = None
    hmd: Optional[np.ndarray] = None
    third_octave: Optional[np.ndarray] = None


def combine(results, with_hmd: bool) -> Optional[Combined]:
    """results: the stretches' sums in the plan's order (None for a failed one)."""
    present = [r for r in results if r is not None and len(r["interval"])]
    if not present:
        return None
    first = min(int(r["interval"].min()) for r in present)
    last = max(int(r["interval"].max()) for r in present)
    count = last - first + 1
    combined = Combined(first, np.zeros(count, np.int64), np.zeros(count, np.int64),
                        np.zeros((count, present[0]["density"].shape[1])))
    if with_hmd:
        combined.hmd_blocks = np.zeros(count, np.int64)
        combined.hmd = np.zeros((count, present[0]["hmd"].shape[1]))
        combined.third_octave = np.zeros((count, present[0]["third_octave"].shape[1]))
    for r in present:
        for row, interval in enumerate(r["interval"]):
            at = int(interval) - first
            combined.frames[at] += r["frames"][row]
            combined.blocks[at] += r["blocks"][row]
            combined.density[at] += r["density"][row]
            if with_hmd:
                combined.hmd_blocks[at] += r["hmd_blocks"][row]
                combined.hmd[at] += r["hmd"][row]
                combined.third_octave[at] += r["third_octave"][row]
    return combined
