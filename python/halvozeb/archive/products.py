"""The products from the combined sums: the LTSA (mean PSD per interval),
hybrid millidecade bands, percentile spectra, broadband and third-octave
levels, in dB (re 1 FS^2, or re 1 uPa^2 when calibrated).

Conventions: the PSD is one-sided (scipy.signal.welch's scaling='density',
the symmetric Hann window zeb-spectrum uses, no detrending); an interval's spectrum is the mean of the
periodograms of the blocks in it (dB of the mean power); percentiles are
taken per frequency over the intervals' levels in dB (linear interpolation
between ranks), and the "mean" spectrum is the dB of the mean power."""

import dataclasses
from typing import Optional

import numpy as np

from . import bands
from .parameters import Parameters


def decibels(power):
    with np.errstate(divide="ignore", invalid="ignore"):
        return 10.0 * np.log10(power)


@dataclasses.dataclass
class Products:
    interval_start_ns: np.ndarray   # (time,)
    effort: np.ndarray              # seconds of audio per interval
    blocks: np.ndarray
    frequency: np.ndarray
    psd_db: np.ndarray              # (time, frequency), NaN without audio
    percentile_psd_db: np.ndarray   # (percentile, frequency)
    mean_psd_db: np.ndarray
    broadband_db: np.ndarray        # (time,)
    broadband_range: tuple
    third_centre: np.ndarray
    third_lower: np.ndarray
    third_upper: np.ndarray
    third_db: np.ndarray            # (time, band)
    third_source: str
    hmd_centre: Optional[np.ndarray] = None
    hmd_lower: Optional[np.ndarray] = None
    hmd_upper: Optional[np.ndarray] = None
    hmd_db: Optional[np.ndarray] = None
    percentile_hmd_db: Optional[np.ndarray] = None
    mean_hmd_db: Optional[np.ndarray] = None


def _mean(sums, blocks):
    with np.errstate(divide="ignore", invalid="ignore"):
        mean = sums / blocks[:, None]
    mean[blocks == 0] = np.nan
    return mean


def _percentiles(levels_db, percentiles):
    rows = levels_db[np.isfinite(levels_db).all(axis=1)] if levels_db.size else levels_db
    if rows.shape[0] == 0:
        return np.full((len(percentiles), levels_db.shape[1]), np.nan), np.full(levels_db.shape[1], np.nan)
    return (np.percentile(rows, percentiles, axis=0),
            decibels(np.mean(10.0 ** (rows / 10.0), axis=0)))


def derive(combined, params: Parameters, sample_rate: int) -> Products:
    count = len(combined.frames)
    interval_ns = params.interval_ns
    starts = (combined.first_interval + np.arange(count, dtype=np.int64)) * interval_ns
    df = sample_rate / params.nperseg
    frequency = np.arange(params.nperseg // 2 + 1) * df
    psd = _mean(combined.density, combined.blocks)
    offset = params.calibration_db(frequency)
    psd_db = decibels(psd) + offset
    # Band levels integrate the calibrated PSD.
    psd_calibrated = psd * 10.0 ** (offset / 10.0)
    pct, mean = _percentiles(psd_db, params.percentiles)
    lo, hi = params.broadband or (0.0, sample_rate / 2.0)
    broadband_db = decibels(bands.band_integrals(psd_calibrated, df, np.array([lo]), np.array([hi]))[:, 0])
    products = Products(starts, combined.frames / sample_rate, combined.blocks, frequency, psd_db, pct, mean,
                        broadband_db, (lo, hi), None, None, None, None, "")
    if params.hmd:
        centre, lower, upper, _ = bands.hybrid_millidecade(sample_rate)
        hmd = _mean(combined.hmd, combined.hmd_blocks)
        products.hmd_centre, products.hmd_lower, products.hmd_upper = centre, lower, upper
        products.hmd_db = decibels(hmd) + params.calibration_db(centre)
        products.percentile_hmd_db, products.mean_hmd_db = _percentiles(products.hmd_db, params.percentiles)
        c3, l3, u3 = bands.third_octaves(sample_rate / 2.0, 1.0)
        # Summed from the 1 Hz spectrum before calibration: a sensitivity
        # that varies with frequency is taken at the band's centre.
        third_db = decibels(_mean(combined.third_octave, combined.hmd_blocks)) + params.calibration_db(c3)
        products.third_source = "the 1 Hz spectrum"
    else:
        c3, l3, u3 = bands.third_octaves(sample_rate / 2.0, df)
        third_db = decibels(bands.band_integrals(psd_calibrated, df, l3, u3))
        products.third_source = "the Welch spectrum"
    products.third_centre, products.third_lower, products.third_upper = c3, l3, u3
    products.third_db = third_db
    return products
