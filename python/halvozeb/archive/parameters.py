"""The parameters of a run: what the sums depend on (they key the cache) and
how the products are presented."""

import dataclasses
import math
from typing import Optional, Tuple

NS_PER_SECOND = 1_000_000_000


@dataclasses.dataclass(frozen=True)
class Parameters:
    interval: float = 60.0          # seconds per LTSA interval
    nperseg: int = 1024             # Welch block length (a power of two)
    overlap: float = 0.5            # fraction of a block shared with the next
    channel: int = 1                # 1-based
    hmd: bool = True                # the 1 Hz spectrum and hybrid millidecade bands
    stretch: float = 3600.0         # longest audio per task, seconds (rounded to intervals)
    # Calibration: PSD in dB re 1 uPa^2/Hz = dB re 1 FS^2/Hz + 20 log10(vfs) - gain - sensitivity.
    sensitivity: Optional[float] = None  # dB re 1 V/uPa
    # (frequency Hz, sensitivity dB re 1 V/uPa) rows, interpolated in dB (held
    # beyond the ends); in place of the single figure
    sensitivity_table: Optional[Tuple[Tuple[float, float], ...]] = None
    gain: float = 0.0                    # dB
    vfs: float = 1.0                     # volts at full scale
    broadband: Optional[Tuple[float, float]] = None  # Hz, default the whole band
    percentiles: Tuple[float, ...] = (1.0, 5.0, 10.0, 50.0, 90.0, 95.0, 99.0)

    @property
    def interval_ns(self) -> int:
        return int(round(self.interval * NS_PER_SECOND))

    @property
    def hop(self) -> int:
        return max(1, self.nperseg - int(math.floor(self.nperseg * self.overlap + 0.5)))

    def sums_key(self) -> dict:
        """What a task's sums depend on."""
        return {"interval_ns": self.interval_ns, "nperseg": self.nperseg, "hop": self.hop,
                "channel": self.channel, "hmd": self.hmd, "window": "hann-symmetric"}

    @property
    def calibrated(self) -> bool:
        return self.sensitivity is not None or self.sensitivity_table is not None

    def calibration_db(self, frequency=0.0):
        """dB to add to a level re 1 FS to have it re 1 uPa, at each frequency."""
        import numpy as np
        frequency = np.asarray(frequency, dtype=np.float64)
        if not self.calibrated:
            return np.zeros_like(frequency)
        if self.sensitivity_table is not None:
            table = np.asarray(self.sensitivity_table, dtype=np.float64)
            sensitivity = np.interp(frequency, table[:, 0], table[:, 1])
        else:
            sensitivity = np.full_like(frequency, self.sensitivity)
        return 20.0 * math.log10(self.vfs) - self.gain - sensitivity

    def level_units(self, density: bool) -> str:
        ref = "1 uPa^2" if self.calibrated else "1 FS^2"
        return "dB re %s%s" % (ref, "/Hz" if density else "")
