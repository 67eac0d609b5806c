"""One task's work, where it runs (a Dask worker, or this process): the
compiled sums of a stretch (the Welch density times the blocks per
interval, from the analysis core), with the 1 Hz spectrum reduced to the hybrid
millidecade and third-octave bands there (both are linear, so the bands of
a sum are the sum of the bands). The result is small and deterministic."""

from .. import _core
from . import bands
from .parameters import Parameters


def one_sided(power, sample_rate, window_squares, length):
    """Sums of |X|^2 to sums of the one-sided density (scipy's
    scaling='density'): 1/(fs sum w^2), doubled but at DC and Nyquist."""
    density = power / (sample_rate * window_squares)
    density[..., 1:] *= 2.0
    if length % 2 == 0:
        density[..., -1] /= 2.0
    return density


def compute_stretch(stretch, params: Parameters) -> dict:
    """The sums of one stretch, or {"error": reason} when the file fails."""
    try:
        raw = _core._archive_stretch(stretch.path, params.channel - 1, stretch.begin, stretch.end,
                                     stretch.start_ns, stretch.sample_rate, params.interval_ns, params.nperseg,
                                     params.hop, params.hmd)
    except OSError as error:
        return {"error": error.strerror or str(error)}
    rate = stretch.sample_rate
    result = {
        "interval": raw["interval"],
        "frames": raw["frames"],
        "blocks": raw["blocks"],
        "density": raw["density"],
        "frames_read": int(raw["frames_read"]),
        "ended_early": bool(raw["ended_early"]),
        "read_error": str(raw["read_error"]),
        "non_finite": int(raw["non_finite"]),
        "first_non_finite": int(raw["first_non_finite"]),
    }
    if params.hmd:
        density = one_sided(raw["one_hertz_power"], rate, raw["one_hertz_window_squares"], rate)
        result["hmd_blocks"] = raw["one_hertz_blocks"]
        result["hmd"] = bands.hybrid_from_1hz(density, rate)
        _, lower, upper = bands.third_octaves(rate / 2.0, 1.0)
        result["third_octave"] = bands.band_integrals(density, 1.0, lower, upper)
    return result
