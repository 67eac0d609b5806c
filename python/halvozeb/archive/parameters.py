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

    def calibration_db(self) -> float:
        if self.sensitivity is None:
            return 0.0
        return 20.0 * math.log10(self.vfs) - self.gain - self.sensitivity

    def level_units(self, density: bool) -> str:
        ref = "1 uPa^2" if self.sensitivity is not None else "1 FS^2"
        return "dB re %s%s" % (ref, "/Hz" if density else "")
