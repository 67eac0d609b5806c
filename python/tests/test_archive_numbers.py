"""zeb-archive's numbers against independent computations: the LTSA and
percentiles from scipy.signal.welch and numpy on the same samples, the
hybrid millidecade bands from the paper's definition (1 Hz Welch spectrum,
then the band integrals), third-octave and broadband levels, calibration.

The job's sums are float transforms accumulated in double; the references
are double throughout, so 0.01 dB (0.23 % in power) leaves a wide margin
over float rounding (about 1e-6 relative per bin) and still catches a wrong
scaling, a misplaced block or a band edge one bin off."""

import numpy as np
import pytest
import xarray as xr
from scipy import signal as ss

from halvozeb.archive import Parameters, run_archive
from halvozeb.archive import bands
from archive_fixtures import archive, utc_ns

TOLERANCE_DB = 0.01
RATE = 8000


def hann(n):
    """The symmetric Hann window, the analysis core's (and zeb-spectrum's)."""
    return ss.get_window("hann", n, fftbins=False)


def welch_sum(x, rate, nperseg, hop):
    """(mean periodogram, blocks) of x by scipy, without detrending."""
    blocks = 0 if len(x) < nperseg else (len(x) - nperseg) // hop + 1
    if blocks == 0:
        return None, 0
    _, p = ss.welch(x, rate, window=hann(nperseg), nperseg=nperseg, noverlap=nperseg - hop, detrend=False)
    return p, blocks


def db(p):
    return 10 * np.log10(p)


def run(tmp_path, files_dir, params, **kw):
    out = str(tmp_path / "out.nc")
    outcome = run_archive([str(files_dir)], out, params, workers=0, pictures=False, **kw)
    return outcome, xr.open_dataset(out)


def interval_reference(files, interval_s, nperseg, hop, rate):
    """Per absolute interval: the blocks of each file's part of it, averaged
    over all of them (weights = block counts), and the seconds of audio."""
    sums, counts, effort = {}, {}, {}
    interval_ns = int(round(interval_s * 1e9))

    def first_frame(start, edge_ns):  # the first frame at or after the edge, in exact integers
        return max(0, -((start - edge_ns) * rate // 10**9))

    for start, x in files.values():
        k = start // interval_ns
        while first_frame(start, k * interval_ns) < len(x):
            a = first_frame(start, k * interval_ns)
            b = min(len(x), first_frame(start, (k + 1) * interval_ns))
            if b > a:
                effort[k] = effort.get(k, 0) + (b - a) / rate
                p, n = welch_sum(x[a:b].astype(np.float64), rate, nperseg, hop)
                if n:
                    sums[k] = sums.get(k, 0) + p * n
                    counts[k] = counts.get(k, 0) + n
            k += 1
    return {k: sums[k] / counts[k] for k in sums}, effort


@pytest.mark.parametrize("nperseg,overlap,interval,starts,lengths", [
    (1024, 0.5, 60.0, [0, 90], [90, 75]),          # a minute spanning two files
    (256, 0.75, 20.0, [7.5, 200], [40, 30]),       # a start off the edges, a gap
    (2048, 0.0, 30.0, [0, 45.25, 100], [45.25, 30, 12.5]),  # back to back mid-interval
])
def test_ltsa_matches_welch_per_interval(tmp_path, nperseg, overlap, interval, starts, lengths):
    files = archive(tmp_path / "in", starts, lengths, rate=RATE)
    params = Parameters(interval=interval, nperseg=nperseg, overlap=overlap, hmd=False)
    _, ds = run(tmp_path, tmp_path / "in", params)
    reference, effort = interval_reference(files, interval, nperseg, params.hop, RATE)
    seconds = ds.time.values.astype("datetime64[ns]").astype(np.int64) / 1e9
    index = np.round(seconds / interval).astype(int)
    assert set(reference) <= set(index)
    for row, k in enumerate(index):
        assert ds.effort.values[row] == pytest.approx(effort.get(k, 0.0), abs=0.5 / RATE)
        if k in reference:
            diff = np.abs(ds.psd.values[row] - db(reference[k]))
            assert diff.max() < TOLERANCE_DB, "interval %d: %.4f dB" % (k, diff.max())
        else:
            assert np.isnan(ds.psd.values[row]).all(), "interval %d has no blocks, yet a spectrum" % k
    np.testing.assert_allclose(ds.frequency.values, np.arange(nperseg // 2 + 1) * RATE / nperseg)


def test_gaps_stay_empty_and_effort_counts_audio(tmp_path):
    archive(tmp_path / "in", [0, 300], [63, 30], rate=RATE)
    _, ds = run(tmp_path, tmp_path / "in", Parameters(hmd=False))
    assert len(ds.time) == 6  # 12:00 to 12:05, the gap's minutes present
    np.testing.assert_allclose(ds.effort.values, [60, 3, 0, 0, 0, 30])
    assert np.isnan(ds.psd.values[2:5]).all() and np.isnan(ds.broadband.values[2:5]).all()
    assert np.isfinite(ds.psd.values[[0, 1, 5]]).all()
    assert ds.time.values[0] == np.datetime64("2024-01-01T12:00:00")


def test_percentiles_and_mean_from_the_interval_levels(tmp_path):
    archive(tmp_path / "in", [0, 120, 240], [120, 120, 100], rate=RATE)
    _, ds = run(tmp_path, tmp_path / "in", Parameters(hmd=False))
    levels = ds.psd.values[np.isfinite(ds.psd.values).all(axis=1)].astype(np.float64)
    expected = np.percentile(levels, [1, 5, 10, 50, 90, 95, 99], axis=0)
    np.testing.assert_allclose(ds.psd_percentile.values, expected, atol=1e-4)
    np.testing.assert_allclose(ds.psd_mean.values, db(np.mean(10 ** (levels / 10), axis=0)), atol=1e-4)
    np.testing.assert_array_equal(ds.percentile.values, [1, 5, 10, 50, 90, 95, 99])


def paper_hmd(p1, rate):
    """The hybrid millidecade spectrum by the definition, with its own loop:
    1 Hz bins to 454 Hz, then band i (centre 10^(i/1000)) the integral of the
    1 Hz PSD between 10^((i -+ 0.5)/1000) Hz (bins cut by an edge weighted
    by the part inside) over the band's width."""
    nyquist = rate / 2
    out_centre, out_level = list(np.arange(455.0)), list(p1[:455])
    i = 2658
    while 10 ** ((i - 0.5) / 1000) < nyquist:
        lo = max(10 ** ((i - 0.5) / 1000), 454.5)
        hi = min(10 ** ((i + 0.5) / 1000), nyquist)
        total = 0.0
        for k in range(int(np.floor(lo)), int(np.ceil(hi)) + 1):
            a, b = max(lo, k - 0.5, 0), min(hi, k + 0.5, nyquist)
            if b > a:
                total += p1[k] * (b - a)
        out_centre.append(10 ** (i / 1000))
        out_level.append(total / (hi - lo))
        i += 1
    return np.array(out_centre), np.array(out_level)


@pytest.mark.skipif(bool(__import__("os").environ.get("HALVOZEB_EXPECT_LIBRARY")),
                    reason="1 s blocks through a 2^14..2^17-point chirp transform: slow under emulation")
@pytest.mark.parametrize("rate", [8000, 48000])
def test_hybrid_millidecade_by_the_papers_definition(tmp_path, rate):
    files = archive(tmp_path / "in", [0], [9 if rate == 48000 else 60], rate=rate)
    (start, x), = files.values()
    _, ds = run(tmp_path, tmp_path / "in", Parameters(interval=60.0, nperseg=1024))
    _, p1 = ss.welch(x.astype(np.float64), rate, window=hann(rate), nperseg=rate, nfft=rate, noverlap=rate // 2,
                     detrend=False)
    centre, level = paper_hmd(p1, rate)
    np.testing.assert_allclose(ds.hmd_frequency.values, centre, rtol=1e-12)
    diff = np.abs(ds.hmd.values[0] - db(level))
    assert diff.max() < TOLERANCE_DB, "%.4f dB at %.1f Hz" % (diff.max(), centre[diff.argmax()])
    # Third octaves from the same 1 Hz spectrum, by the IEC base-10 edges.
    for j, fc in enumerate(ds.third_octave_frequency.values):
        lo, hi = fc * 10 ** (-0.05), fc * 10 ** 0.05
        k = np.arange(len(p1))
        weight = np.clip(np.minimum(k + 0.5, hi) - np.maximum(k - 0.5, lo), 0, None)
        assert abs(ds.third_octave.values[0, j] - db(np.sum(p1 * weight))) < TOLERANCE_DB, fc


def test_millidecade_edges():
    centre, lower, upper, is_1hz = bands.hybrid_millidecade(48000)
    assert is_1hz.sum() == 455 and centre[454] == 454 and upper[454] == 454.5
    first = np.argmax(~is_1hz)
    assert centre[first] == pytest.approx(455.0, rel=1e-3) and lower[first] == 454.5
    mdec = ~is_1hz
    np.testing.assert_allclose(upper[mdec][:-1], lower[mdec][1:], rtol=1e-12)  # contiguous
    np.testing.assert_allclose((upper[mdec] / lower[mdec])[1:-1], 10 ** 0.001, rtol=1e-12)
    # a thousand bands per decade; the width about 0.23 % of the centre
    assert np.count_nonzero((centre >= 1000) & (centre < 10000) & mdec) == 1000
    np.testing.assert_allclose(((upper[mdec] - lower[mdec]) / centre[mdec])[1:-1], 0.0023026, rtol=1e-3)
    assert upper[-1] == 24000 and lower[-1] < 24000 <= 10 ** ((np.log10(centre[-1]) * 1000 + 0.5) / 1000)


def test_broadband_and_calibration(tmp_path):
    files = archive(tmp_path / "in", [0], [60], rate=RATE)
    (_, x), = files.values()
    _, ds = run(tmp_path, tmp_path / "in", Parameters(hmd=False, broadband=(100.0, 2000.0)))
    f, p = ss.welch(x.astype(np.float64), RATE, window=hann(1024), nperseg=1024, noverlap=512, detrend=False)
    df = f[1]
    weight = np.clip(np.minimum(f + df / 2, 2000.0) - np.maximum(f - df / 2, 100.0), 0, None)
    assert abs(ds.broadband.values[0] - db(np.sum(p * weight))) < TOLERANCE_DB
    assert ds.broadband.attrs["units"] == "dB re 1 FS^2"
    calibrated = Parameters(hmd=False, broadband=(100.0, 2000.0), sensitivity=-170.0, gain=20.0, vfs=2.0)
    (tmp_path / "c").mkdir()
    _, cal = run(tmp_path / "c", tmp_path / "in", calibrated)
    offset = 20 * np.log10(2.0) - 20.0 + 170.0
    np.testing.assert_allclose(cal.psd.values - ds.psd.values, offset, atol=1e-4)
    np.testing.assert_allclose(cal.broadband.values - ds.broadband.values, offset, atol=1e-4)
    assert cal.psd.attrs["units"] == "dB re 1 uPa^2/Hz"
    assert "sensitivity -170 dB re 1 V/uPa" in cal.attrs["calibration"]


def test_cf_attributes(tmp_path):
    archive(tmp_path / "in", [0], [61], rate=RATE)
    out = tmp_path / "out.nc"
    run_archive([str(tmp_path / "in")], str(out), Parameters(hmd=False), workers=0, pictures=False)
    import netCDF4
    with netCDF4.Dataset(out) as nc:
        t = nc.variables["time"]
        assert t.units.startswith("seconds since 1970-01-01") and t.calendar == "standard"
        assert t.standard_name == "time"
        assert list(t[:]) == [utc_ns(2024, 1, 1, 12) / 1e9, utc_ns(2024, 1, 1, 12, 1) / 1e9]
        assert nc.variables["frequency"].units == "Hz"
        for name in ("psd", "effort", "broadband", "third_octave", "psd_percentile"):
            assert nc.variables[name].units and nc.variables[name].long_name
        for attr in ("software_version", "window", "nperseg", "noverlap", "interval_seconds", "calibration",
                     "source_files", "problems"):
            assert attr in nc.ncattrs(), attr
        assert nc.nperseg == 1024 and nc.noverlap == 512 and nc.problems == "none"


def test_sensitivity_table_interpolated_in_db(tmp_path):
    files = archive(tmp_path / "in", [0], [60], rate=RATE)
    (_, x), = files.values()
    table = ((0.0, -170.0), (1000.0, -170.0), (3000.0, -160.0))
    _, plain = run(tmp_path, tmp_path / "in", Parameters(hmd=False, broadband=(500.0, 3500.0)))
    (tmp_path / "t").mkdir()
    params = Parameters(hmd=False, broadband=(500.0, 3500.0), sensitivity_table=table, gain=6.0, vfs=2.0)
    _, cal = run(tmp_path / "t", tmp_path / "in", params)
    f = cal.frequency.values
    sensitivity = np.where(f <= 1000, -170.0, np.where(f >= 3000, -160.0, -170.0 + 10.0 * (f - 1000) / 2000))
    np.testing.assert_allclose(cal.psd.values[0] - plain.psd.values[0], 20 * np.log10(2.0) - 6.0 - sensitivity,
                               atol=1e-4)
    # The broadband level integrates the calibrated density.
    fw, p = ss.welch(x.astype(np.float64), RATE, window=hann(1024), nperseg=1024, noverlap=512, detrend=False)
    df = fw[1]
    weight = np.clip(np.minimum(fw + df / 2, 3500.0) - np.maximum(fw - df / 2, 500.0), 0, None)
    gain = 10 ** ((20 * np.log10(2.0) - 6.0 - sensitivity) / 10)
    assert abs(cal.broadband.values[0] - db(np.sum(p * gain * weight))) < TOLERANCE_DB
    assert "interpolated in dB" in cal.attrs["calibration"] and cal.psd.attrs["units"] == "dB re 1 uPa^2/Hz"


@pytest.mark.parametrize("text,error", [
    ("frequency,sensitivity\n0,-170\n5000,-165\n", None),
    ("0,-170\n5000,-165\n", None),
    ("0,-170\n5000,x\n", "line 2"),
    ("5000,-170\n100,-165\n", "must rise"),
    ("", "no rows"),
])
def test_sensitivity_table_file(tmp_path, text, error):
    from halvozeb.archive.cli import read_sensitivity_table
    path = tmp_path / "s.csv"
    path.write_text(text)
    table, problem = read_sensitivity_table(str(path))
    if error is None:
        assert table == ((0.0, -170.0), (5000.0, -165.0)) and problem is None
    else:
        assert table is None and error in problem
