"""Frequency bands: hybrid millidecade (Martin et al., JASA Express Letters
1, 011203, 2021), IEC 61260 base-10 third octaves, and the integral of a
sampled PSD over any band's edges.

A spectrum of bin width df has bin k covering [(k - 1/2) df, (k + 1/2) df],
cut to [0, fs/2]; its PSD is taken as constant over the bin, so a band's
integral weights a bin cut by an edge by the fraction inside.
"""

import numpy as np

# The hybrid keeps the 1 Hz bins up to 454 Hz (the last one ends at 454.5 Hz)
# and sums the millidecade bands above: band 2658 (centre 455.0 Hz, nominal
# lower edge 454.47 Hz) starts at 454.5 Hz, where the 1 Hz bins end.
HYBRID_SWITCH_BIN = 454
FIRST_MILLIDECADE = 2658


def band_integrals(psd, df, lower, upper):
    """Integrals of psd (..., bins) over [lower[j], upper[j]] Hz."""
    psd = np.asarray(psd, dtype=np.float64)
    bins = psd.shape[-1]
    nyquist = (bins - 1) * df
    cumulative = np.zeros(psd.shape[:-1] + (bins + 1,))
    np.cumsum(psd * df, axis=-1, out=cumulative[..., 1:])
    # Bin 0 and the last bin are half inside [0, fs/2]: measured from -df/2.

    def at(edge):
        edge = np.clip(np.asarray(edge, dtype=np.float64), 0.0, nyquist)
        position = edge / df + 0.5
        index = np.minimum(np.floor(position).astype(np.int64), bins - 1)
        fraction = position - index
        return cumulative[..., index] + psd[..., index] * df * fraction

    return at(upper) - at(lower)


def hybrid_millidecade(sample_rate):
    """(centre, lower, upper, is_1hz) of the hybrid bands up to fs/2."""
    nyquist = sample_rate / 2.0
    top_bin = min(HYBRID_SWITCH_BIN, int(np.floor(nyquist)))
    k = np.arange(top_bin + 1, dtype=np.float64)
    centre, lower, upper = [k], [np.maximum(k - 0.5, 0.0)], [np.minimum(k + 0.5, nyquist)]
    if nyquist > HYBRID_SWITCH_BIN + 0.5:
        last = int(np.ceil(1000.0 * np.log10(nyquist) - 0.5))  # lower edge below fs/2
        i = np.arange(FIRST_MILLIDECADE, last + 1, dtype=np.float64)
        i = i[10.0 ** ((i - 0.5) / 1000.0) < nyquist]
        lo = 10.0 ** ((i - 0.5) / 1000.0)
        lo[0] = HYBRID_SWITCH_BIN + 0.5
        centre.append(10.0 ** (i / 1000.0))
        lower.append(lo)
        upper.append(np.minimum(10.0 ** ((i + 0.5) / 1000.0), nyquist))
    is_1hz = np.zeros(sum(len(c) for c in centre), dtype=bool)
    is_1hz[:top_bin + 1] = True
    return np.concatenate(centre), np.concatenate(lower), np.concatenate(upper), is_1hz


def hybrid_from_1hz(psd_1hz, sample_rate):
    """Hybrid millidecade PSD (..., bands): the 1 Hz bins as they are, then
    each millidecade band's integral divided by its width."""
    centre, lower, upper, is_1hz = hybrid_millidecade(sample_rate)
    psd_1hz = np.asarray(psd_1hz, dtype=np.float64)
    low = psd_1hz[..., :int(is_1hz.sum())]
    high = band_integrals(psd_1hz, 1.0, lower[~is_1hz], upper[~is_1hz]) / (upper[~is_1hz] - lower[~is_1hz])
    return np.concatenate([low, high], axis=-1)


def third_octaves(nyquist, resolution):
    """(centre, lower, upper) of the base-10 third octaves 1000 * 10^(k/10)
    that fit below fs/2 and span at least two bins of the given width."""
    k = np.arange(-30, 31)
    centre = 1000.0 * 10.0 ** (k / 10.0)
    lower, upper = centre * 10.0 ** (-1.0 / 20.0), centre * 10.0 ** (1.0 / 20.0)
    keep = (upper <= nyquist) & (upper - lower >= 2.0 * resolution)
    return centre[keep], lower[keep], upper[keep]
