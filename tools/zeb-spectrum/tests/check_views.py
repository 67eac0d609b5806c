#!/usr/bin/env python3
"""End-to-end checks of zeb-spectrum's views and outputs: windows, density
scaling, log and mel axes, colour maps, time ranges, plot sizes and formats,
standard input and output, several inputs, option errors, .npy, the manual
and the install rule. References are scipy and numpy in double precision,
matplotlib's colour tables, and what the inputs were made to hold.

    check_views.py CHECK --tool PATH --work DIR [--build-dir DIR --cmake PATH]
"""
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import numpy as np
import scipy.io.wavfile
import scipy.signal
from PIL import Image

import check_zeb_spectrum as base
from check_zeb_spectrum import check, run, sox

HERE = os.path.dirname(os.path.abspath(__file__))
README = os.path.join(HERE, "..", "..", "..", "README.md")
MANUAL = os.path.join(HERE, "..", "zeb-spectrum.1")
ARGS = None

# The plot area of a spectrogram page: 90 px from the left, 72 from the top,
# 120 on the right and 64 below are the axes and the colour bar.
AREA_LEFT, AREA_TOP, AREA_RIGHT, AREA_BOTTOM = 90, 72, 120, 64


def write_float_wav(path, rate, x):
    scipy.io.wavfile.write(path, rate, np.asarray(x, dtype=np.float32))


def db(x):
    return 10 * np.log10(np.maximum(x, 1e-300))


def scipy_window(name, n):
    """The tool's windows as scipy defines them (symmetric), rounded to
    single precision as the tool applies them."""
    w = scipy.signal.windows
    table = {
        "hann": lambda: w.hann(n, sym=True), "hamming": lambda: w.hamming(n, sym=True),
        "blackman": lambda: w.blackman(n, sym=True), "blackman-harris": lambda: w.blackmanharris(n, sym=True),
        "flattop": lambda: w.flattop(n, sym=True), "rect": lambda: w.boxcar(n, sym=True),
        "kaiser": lambda: w.kaiser(n, 8.6, sym=True),
    }
    if name.startswith("kaiser:"):
        return w.kaiser(n, float(name[7:]), sym=True).astype(np.float32).astype(np.float64)
    return table[name]().astype(np.float32).astype(np.float64)


WINDOWS = ["hann", "hamming", "blackman", "blackman-harris", "flattop", "rect", "kaiser", "kaiser:14"]
DISPLAY_NAMES = {"hann": "Hann", "hamming": "Hamming", "blackman": "Blackman", "blackman-harris": "Blackman-Harris",
                 "flattop": "flat-top", "rect": "rectangular", "kaiser": "Kaiser (beta 8.6)",
                 "kaiser:14": "Kaiser (beta 14)"}


def interior(levels):
    return levels[..., 1:-1]


def read_spectrum_csv_any(path):
    """Frequencies and levels of a spectrum CSV in either scale."""
    data = np.loadtxt(path, delimiter=",", skiprows=1, ndmin=2)
    return data[:, 0], data[:, 1]


def read_spectrogram_csv_any(path):
    """Times, frequencies and levels (time x frequency) of a spectrogram CSV
    in either scale."""
    data = np.loadtxt(path, delimiter=",", skiprows=1, ndmin=2)
    times, frequencies = np.unique(data[:, 0]), np.unique(data[:, 1])
    return times, frequencies, data[:, 2].reshape(len(times), len(frequencies))


# ---- windows ----------------------------------------------------------------

def check_windows(work):
    """Every window: a bin-centred sine reads its level, the flat top does so
    between bins too, and the whole curve of a tone in noise equals scipy's
    Welch estimate with that window."""
    rate, n = 48000, 1024
    t = np.arange(rate * 2) / rate
    amplitude = 0.5
    level = 20 * np.log10(amplitude)
    write_float_wav("centred.wav", rate, amplitude * np.sin(2 * np.pi * 1500.0 * t))  # bin 32
    rng = np.random.default_rng(7)
    noisy = 0.3 * np.sin(2 * np.pi * 5123.4 * t) + 1e-3 * rng.standard_normal(len(t))
    write_float_wav("noisy.wav", rate, noisy)
    for window in WINDOWS:
        result = run(["--window", window, "--csv", "c.csv", "-o", "c.png", "centred.wav"])
        frequencies, levels = base.read_spectrum_csv("c.csv")
        check(abs(levels[32] - level) <= 0.01, "%s: a bin-centred sine of %.2f dBFS reads %.4f" % (
            window, level, levels[32]))
        peaks = base.printed_peaks(result.stdout)
        check(peaks and abs(peaks[0][0] - 1500.0) <= 0.1 and abs(peaks[0][1] - level) <= 0.05,
              "%s: the peak reads %s, made at 1500 Hz, %.2f dBFS" % (window, peaks[:1], level))
        check("%s window" % DISPLAY_NAMES[window] in result.stdout, "%s: not named in the summary" % window)

        run(["--window", window, "--csv", "n.csv", "-o", "n.png", "-q", "noisy.wav"])
        _, got = base.read_spectrum_csv("n.csv")
        w = scipy_window(window, n)
        _, pxx = scipy.signal.welch(noisy.astype(np.float32), fs=rate, window=w, nperseg=n, noverlap=n // 2,
                                    detrend=False, scaling="spectrum")
        reference = interior(db(2 * pxx))
        strong = reference > reference.max() - 80
        error = np.abs(interior(got) - reference)[strong].max()
        check(error <= 0.01, "%s: up to %.4f dB from scipy's Welch estimate with its window" % (window, error))

    # Between bins every window but Hann (whose parabola stays as it was)
    # locates a tone and reads its level from its own response.
    for window in WINDOWS[1:]:
        for offset in (0.25, 0.5):
            frequency = (32 + offset) * rate / n
            write_float_wav("off.wav", rate, amplitude * np.sin(2 * np.pi * frequency * t))
            result = run(["--window", window, "-o", "off.png", "off.wav"])
            peaks = base.printed_peaks(result.stdout)
            check(peaks and abs(peaks[0][0] - frequency) <= 0.01 * rate / n and abs(peaks[0][1] - level) <= 0.01,
                  "%s: a tone %.2f bins off centre (%.2f Hz, %.2f dBFS) reads %s" % (
                      window, offset, frequency, level, peaks[:1]))
            check("warning" not in result.stderr, "%s, %.2f bins off: %s" % (window, offset, result.stderr.strip()))

    # The flat top's scalloping stays under 0.01 dB anywhere between bins.
    for offset in (0.1, 0.25, 0.37, 0.5):
        write_float_wav("between.wav", rate, amplitude * np.sin(2 * np.pi * (32 + offset) * rate / n * t))
        run(["--window", "flattop", "--csv", "b.csv", "-o", "b.png", "-q", "between.wav"])
        _, levels = base.read_spectrum_csv("b.csv")
        check(abs(levels.max() - level) <= 0.01, "flattop: a sine %.2f bins off centre reads %.4f dBFS, made at %.4f" % (
            offset, levels.max(), level))
    # Hann, for contrast, loses 1.42 dB half-way: the check above can fail.
    run(["--csv", "b.csv", "-o", "b.png", "-q", "between.wav"])
    _, levels = base.read_spectrum_csv("b.csv")
    check(abs(levels.max() - level + 1.42) < 0.05, "hann half-way between bins reads %.3f dBFS" % levels.max())


# ---- density ----------------------------------------------------------------

DENSITY_CASES = [
    # window, order, hop (None: half the FFT)
    ("hann", 10, None), ("hann", 12, 1000), ("kaiser:6", 9, 100), ("blackman-harris", 11, None), ("flattop", 10, 700),
]


def check_density(work):
    """--scale density against scipy.signal.welch and spectrogram with
    scaling='density', the same window, length and overlap."""
    sox("-r", 44100, "-b", 24, "pink.wav", "synth", 2, "pinknoise", "sine", 3000, "remix", "1v0.3,2v0.1")
    rate, x = base.read_wav("pink.wav")
    # A DC offset and white noise up to Nyquist put both edges of the band well above the floor.
    x = (x + 0.05 + 0.003 * np.random.default_rng(3).standard_normal(len(x))).astype(np.float32)
    write_float_wav("noise.wav", rate, x)
    x = x.astype(np.float64)
    for window, order, hop in DENSITY_CASES:
        n = 2 ** order
        step = hop or n // 2
        args = ["--scale", "density", "--window", window, "--order", str(order), "-q"] + (
            ["--hop", str(hop)] if hop else [])
        w = scipy_window(window, n)
        what = "%s order %d hop %d" % (window, order, step)

        run(args + ["--csv", "d.csv", "-o", "d.png", "noise.wav"])
        with open("d.csv") as f:
            check(f.readline().strip() == "frequency_hz,density_db_re_fs2_per_hz", what + ": spectrum CSV header")
        frequencies, got = read_spectrum_csv_any("d.csv")
        f, pxx = scipy.signal.welch(x, fs=rate, window=w, nperseg=n, noverlap=n - step, detrend=False,
                                    scaling="density")
        check(np.allclose(frequencies, f, atol=1e-3), what + ": frequencies")
        # Every bin, DC and Nyquist (where the one-sided density is not doubled) included.
        reference = db(pxx)
        strong = reference > reference.max() - 80
        error = np.abs(got - reference)[strong].max()
        check(strong[0] and strong[-1], "%s: DC or Nyquist too low to compare" % what)
        check(error <= 0.01, "%s: spectrum up to %.4f dB from scipy.signal.welch" % (what, error))

        run(args + ["-m", "spectrogram", "--csv", "s.csv", "-o", "s.png", "noise.wav"])
        times, frequencies, got = read_spectrogram_csv_any("s.csv")
        f, t, sxx = scipy.signal.spectrogram(x, fs=rate, window=w, nperseg=n, noverlap=n - step, detrend=False,
                                             scaling="density", mode="psd")
        check(got.shape == sxx.T.shape, "%s: spectrogram of %s, scipy's %s" % (what, got.shape, sxx.T.shape))
        if got.shape != sxx.T.shape:
            continue
        check(np.allclose(times, t, atol=1e-4), what + ": block times")
        reference = db(sxx.T)
        strong = reference > reference.max() - 80
        error = np.abs(got - reference)[strong].max()
        check(error <= 0.01, "%s: spectrogram up to %.4f dB from scipy.signal.spectrogram" % (what, error))

    # Shorter than the FFT: the window over the frames there are, zero-padded.
    rng = np.random.default_rng(1)
    short = (0.1 * rng.standard_normal(700) + 0.3 * np.sin(2 * np.pi * 0.1 * np.arange(700))).astype(np.float32)
    write_float_wav("short.wav", 48000, short)
    for window in ("hann", "blackman-harris"):
        run(["--scale", "density", "--window", window, "--csv", "d.csv", "-o", "d.png", "-q", "short.wav"])
        _, got = read_spectrum_csv_any("d.csv")
        _, pxx = scipy.signal.welch(short.astype(np.float64), fs=48000, window=scipy_window(window, 700), nperseg=700,
                                    nfft=1024, detrend=False, scaling="density")
        reference = db(pxx)
        strong = reference > reference.max() - 80
        error = np.abs(got - reference)[strong].max()
        check(error <= 0.01, "%s, 700 frames: up to %.4f dB from scipy.signal.welch (nperseg=700, nfft=1024)" % (
            window, error))


# ---- frequency axes ---------------------------------------------------------

def colour_codes(name):
    """{(r, g, b): display code} of a colour map, from matplotlib's table."""
    if name == "gray":
        return {(c, c, c): c for c in range(256)}
    import matplotlib
    colours = matplotlib.colormaps[name].colors
    return {tuple(int(round(v * 255)) for v in rgb[:3]): code for code, rgb in enumerate(colours)}


def spectrogram_codes(path, name="inferno"):
    """The plot area of a spectrogram PNG as display codes (-1 where a pixel
    is no colour of the map), bottom row first."""
    image = np.asarray(Image.open(path).convert("RGB")).astype(np.int64)
    height, width, _ = image.shape
    area = image[AREA_TOP:height - AREA_BOTTOM, AREA_LEFT:width - AREA_RIGHT]
    lookup = np.full(1 << 24, -1, dtype=np.int64)
    for rgb, code in colour_codes(name).items():
        lookup[(rgb[0] << 16) | (rgb[1] << 8) | rgb[2]] = code
    codes = lookup[(area[:, :, 0] << 16) | (area[:, :, 1] << 8) | area[:, :, 2]]
    return codes[::-1]


def ridge_rows(codes):
    """The loudest row of each column, the middle one of a run of equals."""
    rows = []
    for column in codes.T:
        loudest = np.flatnonzero(column == column.max())
        rows.append((loudest[0] + loudest[-1]) / 2.0)
    return np.array(rows)


def red_dots(path):
    """x of each peak dot's centre, left to right, in page pixels."""
    image = np.asarray(Image.open(path).convert("RGB")).astype(np.int64)
    red = (np.abs(image[:, :, 0] - 217) < 4) & (np.abs(image[:, :, 1] - 51) < 4) & (np.abs(image[:, :, 2] - 38) < 4)
    columns = np.flatnonzero(red.any(axis=0))
    groups = np.split(columns, np.flatnonzero(np.diff(columns) > 1) + 1) if len(columns) else []
    return [(g[0] + g[-1]) / 2.0 for g in groups]


def mel(f):
    return 2595 * np.log10(1 + f / 700.0)


def check_freq_scale(work):
    """A logarithmic sweep is a straight ridge on the log axis, a linear one
    follows the mel curve on the mel axis, and the spectrum's peaks sit
    where each axis puts their frequencies."""
    rate, seconds = 48000, 8.0
    t = np.arange(int(rate * seconds)) / rate
    write_float_wav("log-sweep.wav", rate, 0.5 * scipy.signal.chirp(t, 20, seconds, 20000, method="logarithmic",
                                                                    phi=-90))
    run(["-m", "spectrogram", "--freq-scale", "log", "--order", "12", "--hop", "1024", "-o", "log.png", "-q",
         "log-sweep.wav"])
    codes = spectrogram_codes("log.png")
    rows, columns = codes.shape
    check((codes >= 0).all(), "log.png: pixels of the plot area outside the colour map")
    centre = (np.arange(columns) + 0.5) / columns * seconds
    hz = 20 * (1000.0 ** (centre / seconds))
    expected = np.log10(hz / 20) / np.log10(24000 / 20) * rows - 0.5
    ridge = ridge_rows(codes)
    # Where a bin spans several rows the ridge may sit anywhere in it.
    bin_rows = rows / np.log(24000 / 20) * (rate / 4096) / hz
    usable = (hz > 200) & (hz < 18000)
    worst = (np.abs(ridge - expected) - 0.6 * bin_rows)[usable].max()
    check(worst <= 1.5, "log axis: the sweep's ridge is up to %.1f rows off its line, beyond its bin" % worst)

    rate, seconds = 16000, 8.0
    t = np.arange(int(rate * seconds)) / rate
    write_float_wav("lin-sweep.wav", rate, 0.5 * scipy.signal.chirp(t, 0, seconds, 8000, phi=-90))
    run(["-m", "spectrogram", "--freq-scale", "mel", "--hop", "128", "-o", "mel.png", "-q", "lin-sweep.wav"])
    codes = spectrogram_codes("mel.png")
    rows, columns = codes.shape
    centre = (np.arange(columns) + 0.5) / columns * seconds
    hz = 8000 * centre / seconds
    expected = mel(hz) / mel(8000.0) * rows - 0.5
    ridge = ridge_rows(codes)
    bin_rows = rows / mel(8000.0) * 2595 / (np.log(10) * (700 + hz)) * (rate / 1024)
    usable = (hz > 200) & (hz < 7800)
    worst = (np.abs(ridge - expected) - 0.6 * bin_rows)[usable].max()
    check(worst <= 1.5, "mel axis: the sweep's ridge is up to %.1f rows off the mel curve, beyond its bin" % worst)

    # The spectrum's dots: two tones, placed by each scale.
    rate = 48000
    t = np.arange(rate) / rate
    write_float_wav("two.wav", rate, 0.5 * np.sin(2 * np.pi * 187.5 * t) + 0.5 * np.sin(2 * np.pi * 9000 * t))
    width = 1200 - 90 - 36
    for scale, position in (("lin", lambda f: f / 24000), ("log", lambda f: np.log10(f / 20) / np.log10(1200)),
                            ("mel", lambda f: mel(f) / mel(24000.0))):
        run(["--freq-scale", scale, "--order", "12", "--peaks", "2", "-o", "dots-%s.png" % scale, "-q", "two.wav"])
        dots = red_dots("dots-%s.png" % scale)
        expected = [90 + position(f) * width for f in (187.5, 9000.0)]
        check(len(dots) == 2 and max(abs(a - b) for a, b in zip(dots, expected)) <= 1.5,
              "%s axis: peak dots at x %s, expected %s" % (scale, dots, expected))
    # A log axis starts at 20 Hz unless told otherwise; the printed chart
    # follows it, its columns the bins behind them.
    result = run(["--freq-scale", "log", "--csv", "l.csv", "-o", "l.png", "two.wav"])
    lines = result.stdout.splitlines()
    axis = [l for l in lines if l.endswith(" Hz") and l.lstrip().startswith("20 ")]
    check(axis and axis[0].split() == ["20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k", "Hz"],
          "log axis: the chart's labels %r" % axis)
    # The chart's rows, top first: 13 characters of scale, a bar, 64 columns.
    bars = [l[14:] for l in lines if len(l) > 14 and l[13] == "|"]
    tops = [min((i for i, l in enumerate(bars) if len(l) > c and l[c] == "#"), default=99) for c in range(64)]
    loudest = sorted(range(64), key=lambda c: tops[c])[:2]
    want = sorted(int(round(np.log10(f / 20) / np.log10(1200) * 63)) for f in (187.5, 9000.0))
    check(sorted(loudest) == want or all(min(abs(a - b) for b in want) <= 1 for a in loudest),
          "log axis: the chart's tallest columns %s, the tones' %s" % (sorted(loudest), want))
    frequencies, _ = base.read_spectrum_csv("l.csv")
    check(frequencies[0] >= 20 and frequencies[0] < 20 + 48000 / 1024, "log axis: first bin %g Hz" % frequencies[0])


# ---- colour maps ------------------------------------------------------------

def check_colormap(work):
    """Pixels of a rendered spectrogram are the colour map's entries for the
    levels: a -32 dBFS tone, digital silence, and the colour bar."""
    rate, n = 16000, 1024
    t = np.arange(rate) / rate
    tone = 10 ** (-32 / 20.0) * np.sin(2 * np.pi * 2000.0 * t)  # bin 128
    write_float_wav("tone-then-silence.wav", rate, np.concatenate([tone, np.zeros(rate)]))
    for name, top, span in (("inferno", 0, 100), ("viridis", -10, 90), ("magma", 0, 120), ("gray", -20, 60)):
        args = ["-m", "spectrogram", "--top", str(top), "--range", str(span), "-o", name + ".png", "-q"]
        if name != "inferno":
            args += ["--colormap", name]
        run(args + ["tone-then-silence.wav"])
        codes = spectrogram_codes(name + ".png", name)
        rows, columns = codes.shape
        expected = int(round((-32.0 - (top - span)) * 255.0 / span))
        check((codes >= 0).all(), "%s: %d pixels of the plot area are not the map's colours" % (
            name, (codes < 0).sum()))
        # Columns well inside the tone, and well inside the silence.
        during = codes[:, int(columns * 0.1):int(columns * 0.4)]
        after = codes[:, int(columns * 0.6):int(columns * 0.9)]
        check((during.max(axis=0) == expected).all(), "%s: the tone's pixels have codes %s, expected %d" % (
            name, np.unique(during.max(axis=0)), expected))
        check((after == 0).all(), "%s: silence shows codes up to %d" % (name, after.max()))
        # The colour bar: the loudest colour on top, the quietest below.
        image = np.asarray(Image.open(name + ".png").convert("RGB"))
        bar_x = 1200 - AREA_RIGHT + 24 + 9
        table = {code: rgb for rgb, code in colour_codes(name).items()}
        check(tuple(image[AREA_TOP, bar_x]) == table[255] and tuple(image[620 - AREA_BOTTOM - 1, bar_x]) == table[0],
              "%s: the colour bar runs %s..%s" % (name, image[AREA_TOP, bar_x], image[620 - AREA_BOTTOM - 1, bar_x]))


# ---- time ranges ------------------------------------------------------------

def check_time_range(work):
    """--start and --duration: the part analysed equals scipy's estimate of
    that slice, in every way of writing the times, in WAV and FLAC."""
    rate = 16000
    t = np.arange(3 * rate) / rate
    x = np.concatenate([0.5 * np.sin(2 * np.pi * 500 * t), 0.5 * np.sin(2 * np.pi * 2000 * t)])
    x = np.round(x * 32767) / 32768.0
    scipy.io.wavfile.write("halves.wav", rate, np.round(x * 32768).astype(np.int16))
    sox_convert = ["sox", "-D", "halves.wav", "halves.flac"]
    subprocess.run(sox_convert, check=True)
    result = run(["--start", "3.5", "--duration", "2", "--csv", "a.csv", "-o", "a.png", "halves.wav"])
    peaks = base.printed_peaks(result.stdout)
    check(peaks and abs(peaks[0][0] - 2000) < 1 and not [p for p in peaks if abs(p[0] - 500) < 50],
          "--start 3.5: peaks %s, expected 2000 Hz alone" % peaks)
    check("analysed from 3.500 s to 5.500 s" in result.stdout, "--start 3.5 --duration 2: the summary")
    n = 1024
    _, pxx = scipy.signal.welch(x[int(3.5 * rate):int(5.5 * rate)], fs=rate, window=base.hann(n), nperseg=n,
                                noverlap=n // 2, detrend=False, scaling="spectrum")
    _, levels = base.read_spectrum_csv("a.csv")
    reference = interior(db(2 * pxx))
    strong = reference > reference.max() - 60
    error = np.abs(interior(levels) - reference)[strong].max()
    check(error <= 0.01, "--start 3.5 --duration 2: up to %.4f dB from scipy on the slice" % error)
    for start, duration, path in (("0:03.500", "0:02", "halves.wav"), ("00:00:03.5", "2.000", "halves.wav"),
                                  ("3.5", "2", "halves.flac")):
        run(["--start", start, "--duration", duration, "--csv", "b.csv", "-o", "b.png", "-q", path])
        check(base.digest("b.csv") == base.digest("a.csv"), "--start %s --duration %s on %s differs" % (
            start, duration, path))
    # The spectrogram's times count from the start of the file.
    run(["-m", "spectrogram", "--start", "1", "--duration", "1", "--csv", "s.csv", "-o", "s.png", "-q",
         "halves.flac"])
    times, _, _ = base.read_spectrogram_csv("s.csv")
    expected = 1 + (np.arange(1 + (rate - n) // 512) * 512 + n / 2) / rate
    check(len(times) == len(expected) and np.allclose(times, expected, atol=1e-4),
          "--start 1 --duration 1: block times %s..%s" % (times[:1], times[-1:]))
    # Found by seeking: of a minute's file, about the second asked for is read.
    sox("-r", 48000, "-b", 16, "minute.wav", "synth", 60, "sine", 1000)
    read = bytes_read("minute.wav", ["--start", "50", "--duration", "1", "-o", "m.png", "-q", "minute.wav"])
    asked = 48000 * 2
    check(asked <= read < 3 * asked + 65536, "--start 50 --duration 1 read %d bytes of minute.wav (%d asked for, "
          "%d in the file)" % (read, asked, os.path.getsize("minute.wav")))
    # A duration past the end stops at the end; a start past it is an error.
    result = run(["--start", "5", "--duration", "10", "-o", "c.png", "halves.wav"])
    check("analysed from 5.000 s to 6.000 s" in result.stdout, "--duration past the end")
    result = run(["--start", "6", "-o", "d.png", "halves.wav"], expect=2)
    check("halves.wav: --start 6.000 s is not before its end at 6.000 s" in result.stderr, result.stderr)
    check(not os.path.exists("d.png"), "--start past the end wrote a plot")


def bytes_read(path, args):
    """The bytes zeb-spectrum reads from path, as strace sees its reads."""
    # LeakSanitizer cannot run under a tracer.
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    subprocess.run(["strace", "-f", "-qq", "-e", "trace=openat,open,read,pread64,close", "-o", "trace.txt",
                    base.TOOL] + args, check=True, env=env)
    descriptors, total = set(), 0
    with open("trace.txt") as f:
        for line in f:
            opened = re.search(r'open(?:at)?\(.*"([^"]*)".*\) = (\d+)$', line)
            if opened and opened.group(1).endswith(path):
                descriptors.add(opened.group(2))
                continue
            done = re.search(r'\b(?:read|pread64)\((\d+),.*\) = (\d+)$', line)
            if done and done.group(1) in descriptors:
                total += int(done.group(2))
            closed = re.search(r'\bclose\((\d+)\)', line)
            if closed:
                descriptors.discard(closed.group(1))
    return total


# ---- sizes, titles, formats -------------------------------------------------

def check_plot_size(work):
    """--width and --height set the page; --title changes the title alone."""
    sox("-r", 16000, "-b", 16, "tone.wav", "synth", 1, "sine", 1000)
    for mode in ("spectrum", "spectrogram"):
        run(["-m", mode, "--width", "800", "--height", "400", "-o", "small.png", "-q", "tone.wav"])
        check(base.png_size("small.png") == (800, 400), "%s: --width 800 --height 400 gives %s" % (
            mode, base.png_size("small.png")))
        run(["-m", mode, "-o", "a.png", "-q", "tone.wav"])
        run(["-m", mode, "--title", "Another title", "-o", "b.png", "-q", "tone.wav"])
        a = np.asarray(Image.open("a.png").convert("RGB"))
        b = np.asarray(Image.open("b.png").convert("RGB"))
        changed = np.flatnonzero((a != b).any(axis=(1, 2)))
        check(len(changed) > 0 and changed.max() < 36, "%s: --title changed rows %s" % (
            mode, changed[[0, -1]] if len(changed) else "none"))
    # --top and --range set the scale: the chart's first and last labels.
    result = run(["--top", "-10", "--range", "50", "-o", "top.png", "tone.wav"])
    labels = re.findall(r"^ *(-?\d+\.\d) dBFS ", result.stdout, re.M)
    check(labels[:1] == ["-10.0"] and labels[-1:] == ["-60.0"], "--top -10 --range 50: chart labels %s" % labels)
    # The spectrogram's columns follow the width.
    run(["-m", "spectrogram", "--width", "2000", "-o", "wide.png", "-q", "tone.wav"])
    codes = spectrogram_codes("wide.png")
    check(codes.shape == (620 - AREA_TOP - AREA_BOTTOM, 2000 - AREA_LEFT - AREA_RIGHT) and (codes >= 0).all(),
          "--width 2000: the plot area is %s" % (codes.shape,))


def check_formats(work):
    """The extension picks PNG, SVG or PDF; any other is refused."""
    sox("-r", 16000, "-b", 16, "tone.wav", "synth", 1, "sine", 1000)
    for mode in ("spectrum", "spectrogram"):
        run(["-m", mode, "--width", "900", "--height", "500", "-o", "p.svg", "-q", "tone.wav"])
        root = ElementTree.parse("p.svg").getroot()
        check(root.tag.endswith("svg") and root.get("width") == "900px" and root.get("height") == "500px",
              "%s: p.svg is %s %s x %s" % (mode, root.tag, root.get("width"), root.get("height")))
        images = [e for e in root.iter() if e.tag.endswith("image")]
        check((len(images) > 0) == (mode == "spectrogram"), "%s: p.svg holds %d images" % (mode, len(images)))
        run(["-m", mode, "--width", "900", "--height", "500", "-o", "p.pdf", "-q", "tone.wav"])
        with open("p.pdf", "rb") as f:
            pdf = f.read()
        check(pdf.startswith(b"%PDF-") and pdf.rstrip().endswith(b"%%EOF") and b"/MediaBox [ 0 0 900 500 ]" in pdf,
              "%s: p.pdf is not a 900 x 500 PDF" % mode)
        run(["-m", mode, "-o", "UPPER.PNG", "-q", "tone.wav"])
        check(base.png_size("UPPER.PNG") == (1200, 620), "%s: UPPER.PNG" % mode)
    # Written again, each replaces its own kind; text files are left alone.
    run(["-o", "p.svg", "-q", "tone.wav"])
    with open("notes.svg", "w") as f:
        f.write("notes\n")
    with open("notes.pdf", "w") as f:
        f.write("notes\n")
    before = base.listing()
    for args, text in ((["-o", "out.jpg"], "--output out.jpg: expected a name ending in .png, .svg or .pdf"),
                       (["-o", "out"], "--output out: expected a name ending in .png, .svg or .pdf"),
                       (["-o", "notes.svg"], "notes.svg: exists and is not an SVG image; not overwritten"),
                       (["-o", "notes.pdf"], "notes.pdf: exists and is not a PDF document; not overwritten"),
                       (["-o", "p.svg", "--csv", "p.svg"], "p.svg: is also the plot's output")):
        result = run(args + ["tone.wav"], expect=2)
        check(text in result.stderr and len(result.stderr.splitlines()) == 1, "%s: stderr %r" % (args, result.stderr))
        check(base.listing() == before, "%s: files changed" % args)


# ---- standard input and output, several inputs ------------------------------

def piped(args, stdin_path, expect=0):
    with open(stdin_path, "rb") as f:
        result = subprocess.run([base.TOOL] + args, stdin=f, capture_output=True)
    check(result.returncode == expect, "%s < %s: exit %d, expected %d: %s" % (
        " ".join(args), stdin_path, result.returncode, expect, result.stderr.decode(errors="replace")))
    return result


def check_stdin_stdout(work):
    """- reads standard input (any format, seeking included); --csv - writes
    the CSV alone to standard output."""
    sox("-r", 22050, "-b", 16, "a.wav", "synth", 1.5, "sine", 440, "sine", 3000, "remix", "1v0.5,2v0.1")
    subprocess.run(["sox", "-D", "a.wav", "a.flac"], check=True)
    subprocess.run(["sox", "-D", "a.wav", "a.ogg"], check=True)
    for path in ("a.wav", "a.flac", "a.ogg"):
        run(["--csv", "file.csv", "-o", "file.png", "-q", "--start", "0.25", path])
        piped(["--csv", "pipe.csv", "-o", "pipe.png", "-q", "--start", "0.25", "-"], path)
        check(base.digest("pipe.csv") == base.digest("file.csv"), "%s through standard input differs" % path)
    result = piped(["--csv", "-", "-o", "out.png", "-m", "spectrogram", "-"], "a.wav")
    run(["--csv", "want.csv", "-o", "want.png", "-m", "spectrogram", "-q", "a.wav"])
    with open("want.csv", "rb") as f:
        check(result.stdout == f.read(), "--csv -: standard output is not the CSV alone")
    check(b"wrote out.png and the CSV to standard output" in result.stderr, "--csv -: the summary on stderr")
    piped(["-q", "-"], "a.wav")
    check(base.png_size("stdin-spectrum.png") == (1200, 620), "-: the plot is not stdin-spectrum.png")
    result = piped(["-q", "-o", "text.png", "-"], "file.csv", expect=2)
    check(b"standard input: not an audio file" in result.stderr, "text on standard input: %r" % result.stderr)
    check(not os.path.exists("text.png"), "text on standard input wrote a plot")


def check_inputs(work):
    """Several inputs: a plot and a status line each, the worst exit status,
    {} in output names."""
    sox("-r", 16000, "-b", 16, "one.wav", "synth", 1, "sine", 500)
    sox("-r", 44100, "-b", 16, "two.flac", "synth", 1, "sine", 5000)
    result = run(["one.wav", "two.flac"])
    check(base.png_size("one-spectrum.png") and base.png_size("two-spectrum.png"), "two inputs: their plots")
    check(result.stdout.count("\nwrote ") + result.stdout.startswith("wrote ") == 2, "two inputs: status lines")
    for path in ("one-spectrum.png", "two-spectrum.png"):
        os.remove(path)
    result = run(["one.wav", "missing.wav", "two.flac"], expect=2)
    check(result.stderr.splitlines() == ["zeb-spectrum: missing.wav: no such file"], "stderr %r" % result.stderr)
    check(base.png_size("one-spectrum.png") and base.png_size("two-spectrum.png"),
          "a missing input stopped the others")
    result = run(["-m", "spectrogram", "-o", "{}-view.svg", "--csv", "{}.csv", "--npy", "out/{}.npy", "-q",
                  "one.wav", "two.flac"], expect=2)
    check("out/one.npy: cannot be written" in result.stderr, "a missing folder: %r" % result.stderr)
    os.mkdir("out")
    run(["-m", "spectrogram", "-o", "{}-view.svg", "--csv", "{}.csv", "--npy", "out/{}.npy", "-q", "one.wav",
         "two.flac"])
    for path in ("one-view.svg", "two-view.svg", "one.csv", "two.csv", "out/one.npy", "out/two.npy",
                 "out/one.axes.json", "out/two.axes.json"):
        check(os.path.exists(path), "{}: %s not written" % path)
    check(np.load("out/two.npy").shape[1] == 1024 // 2 + 1, "{}: two.npy's bins")


# ---- option errors, help, manual --------------------------------------------

OPTION_ERRORS = [
    # arguments, the one line on stderr holds
    (["--order", "ten"], "--order ten: expected a whole number from 5 to 18"),
    (["--order"], "--order needs a value: N"),
    (["--quiet=yes"], "--quiet takes no value"),
    (["--bogus"], "unknown option --bogus"),
    (["-x"], "unknown option -x"),
    (["--window", "hanning"], "--window hanning: expected hann, hamming, blackman, blackman-harris, flattop, rect "
                              "or kaiser[:BETA]"),
    (["--window", "kaiser:200"], "--window kaiser:200: expected"),
    (["--scale", "power"], "--scale power: expected amplitude or density"),
    (["--freq-scale", "ln"], "--freq-scale ln: expected lin, log or mel"),
    (["--freq-scale", "log", "--fmin", "0"], "--freq-scale log needs --fmin above 0 Hz"),
    (["--colormap", "jet"], "--colormap jet: expected inferno, viridis, magma or gray"),
    (["--start", "1:75"], "--start 1:75: expected a time in seconds or [hh:]mm:ss.fff"),
    (["--start", "-3"], "--start -3: expected a time in seconds"),
    (["--duration", "0"], "--duration 0 must be longer than 0"),
    (["--width", "100"], "--width 100 is out of range (480 to 10000 pixels)"),
    (["--height", "tall"], "--height tall: expected a whole number from 300 to 5000"),
    (["--top", "loud"], "--top loud: expected a number in dB"),
    (["--range", "5"], "--range 5 is out of range (10 to 300 dB)"),
    (["--fmin", "500", "--fmax", "100"], "--fmax 100 must be above --fmin 500"),
    (["--average", "mode"], "--average mode: expected mean, median or max"),
    (["-m", "spectrogram", "--average", "median"], "--average chooses how spectrum mode averages"),
    (["--overlay", "-m", "spectrogram"], "--overlay draws averaged spectra"),
    (["-o", "-", "--csv", "-"], "--output - and --csv - both name standard output"),
    (["-qx"], "unknown option -x in -qx"),
    (["--fmax", "10q"], "--fmax 10q: expected a frequency in Hz"),
    (["-m", "spectrogram", "--npy", "-"], "--npy writes a file, not standard output"),
    (["-o", "x.png", "a.wav", "b.wav"], "--output x.png names one file for 2 INPUT files; put {} in it"),
    (["--csv", "-", "a.wav", "b.wav"], "--csv - names one file for 2 INPUT files"),
    (["-", "-"], "- (standard input) may be given once"),
    (["--channel", "left"], "--channel left: expected a channel number from 1, mix or each"),
]


def check_option_words(work):
    """Option errors in the tool's words: one line naming the option and
    what it accepts, exit status 2, nothing written."""
    before = base.listing()
    for args, text in OPTION_ERRORS:
        result = run(args, expect=None)
        lines = result.stderr.splitlines()
        what = " ".join(args)
        check(result.returncode == 2, "%s: exit %d" % (what, result.returncode))
        check(len(lines) == 1 and lines[0].startswith("zeb-spectrum: ") and text in lines[0] and
              lines[0].endswith("(see zeb-spectrum --help)"), "%s: stderr %r lacks %r" % (what, result.stderr, text))
        check(result.stdout == "", "%s: printed %r" % (what, result.stdout))
    check(base.listing() == before, "option errors left files behind")


def help_options():
    """{option: help text} from --help."""
    result = run(["--help"])
    options, current = {}, None
    for line in result.stdout.splitlines():
        match = re.match(r"^  (?:-\w, )?\s*(--[\w-]+)(?: \S+)?\s{2,}(.*)$", line)
        if match:
            current = match.group(1)
            options[current] = match.group(2)
        elif current and re.match(r"^ {20,}\S", line):
            options[current] += " " + line.strip()
        elif re.match(r"^  (?:-\w, )?\s*(--[\w-]+)", line):
            current = re.match(r"^  (?:-\w, )?\s*(--[\w-]+)", line).group(1)
            options[current] = ""
    return options


def manual_entries(manual):
    """{--option: its text} from the manual page's .TP entries, the troff
    escapes and font changes taken out."""
    entries = {}
    for block in manual.split(".TP\n")[1:]:
        lines = block.split("\n")
        names = re.findall(r"--([\w-]+)", lines[0])
        body = []
        for line in lines[1:]:
            if line.startswith(".SH") or line.startswith(".PP") or line.startswith(".TP"):
                break
            body.append(re.sub(r"^\.(?:B|I|BI|BR|IR|RB)\s+", "", line))
        text = re.sub(r"\\f[BIRP]|\\\(mu|\\&|\"", "", " ".join(body))
        for name in names:
            entries["--" + name] = text
    return entries


def check_help_and_manual(work):
    """--help lists every option with its default; the manual page and the
    README describe each; the page formats without warnings; --version."""
    options = help_options()
    for name in ("--freq-scale", "--window", "--scale", "--start", "--duration", "--width", "--height",
                 "--colormap", "--top", "--range", "--title", "--npy", "--csv", "--output", "--version"):
        check(name in options, "--help lacks " + name)
    flags = {"--quiet", "--help", "--version", "--overlay", "--verbose"}
    for name, text in options.items():
        if name not in flags:
            check("(default" in text, "--help: %s has no default: %r" % (name, text))
    with open(MANUAL) as f:
        manual = f.read().replace("\\-", "-")
    with open(README) as f:
        readme = f.read()
    for name in options:
        check(name in manual, "the manual page lacks " + name)
        check("`" + name in readme, "the README lacks " + name)
    # Each option's numbers agree: the ranges ("1 to 64") and the defaults'
    # figures of --help are the manual's, and the manual states none that
    # --help does not; -q says in both that warnings still print.
    entries = manual_entries(manual)
    number = r"-?\d+(?:\.\d+)?"
    for name, text in options.items():
        page = entries.get(name)
        if not check(page is not None, "the manual page has no entry for " + name):
            continue
        ranges = set(re.findall(number + " to " + number, text))
        page_ranges = set(re.findall(number + " to " + number, page))
        check(ranges == page_ranges, "%s: --help gives ranges %s, the manual %s" % (name, sorted(ranges),
                                                                                   sorted(page_ranges)))
        for default in re.findall(r"\(default ([^)]*)\)", text):
            for figure in re.findall(number, default):
                check(re.search(r"(?<![\d.])" + re.escape(figure) + r"(?![\d.])", page),
                      "%s: the default's %s of --help is not in the manual's %r" % (name, figure, page))
        check("at most" not in page or "at most" in text, "%s: the manual says %r" % (name, page))
    for text, where in ((options.get("--quiet", ""), "--help"), (entries.get("--quiet", ""), "the manual")):
        check("warnings" in text and "notes" in text, "-q in %s: %r" % (where, text))
    result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", MANUAL], capture_output=True, text=True)
    check(result.returncode == 0 and result.stderr == "", "groff warns: %r" % result.stderr)
    result = run(["--version"])
    lines = result.stdout.splitlines()
    check(len(lines) == 2 and re.match(r"^zeb-spectrum \d+\.\d+\.\d+$", lines[0]) and
          re.match(r"^HalvoZEB 4\.5 \(zeb\w+\.lib, .*\), bound tier [045] \((x87|SSE|SSE2)\)$", lines[1]),
          "--version: %r" % result.stdout)


# ---- .npy -------------------------------------------------------------------

def check_npy(work):
    """--npy: a float32 time x frequency matrix numpy.load reads, equal to
    the CSV, with its axes beside it."""
    sox("-r", 22050, "-b", 16, "in.wav", "synth", 2, "sine", 300, "sine", 4000, "remix", "1v0.5,2v0.2")
    cases = [[], ["--scale", "density", "--start", "0.5", "--fmin", "1000", "--fmax", "6000", "--order", "9"]]
    for extra in cases:
        run(["-m", "spectrogram", "--npy", "m.npy", "--csv", "m.csv", "-o", "m.png", "-q", "in.wav"] + extra)
        matrix = np.load("m.npy")
        times, frequencies, levels = read_spectrogram_csv_any("m.csv")
        what = " ".join(extra) or "defaults"
        check(matrix.dtype == np.float32 and matrix.shape == levels.shape, "%s: m.npy is %s %s, the CSV %s" % (
            what, matrix.dtype, matrix.shape, levels.shape))
        if matrix.shape == levels.shape:
            check(np.abs(matrix - levels).max() <= 6e-5, "%s: m.npy differs from the CSV by %g" % (
                what, np.abs(matrix - levels).max()))
        with open("m.axes.json") as f:
            axes = json.load(f)
        check(axes["format"] == "zeb-spectrum axes" and axes["shape"] == list(matrix.shape), what + ": axes shape")
        check(np.allclose(axes["time_s"], times, atol=1e-5) and np.allclose(axes["frequency_hz"], frequencies,
                                                                          atol=1e-4), what + ": axes values")
        unit = "dB re 1 FS\u00b2/Hz" if "density" in extra else "dBFS"
        check(axes["unit"] == unit and axes["sample_rate"] == 22050 and axes["window"] == "hann", what + ": axes")
    with open("notes.npy", "w") as f:
        f.write("notes\n")
    result = run(["-m", "spectrogram", "--npy", "notes.npy", "in.wav"], expect=2)
    check("notes.npy: exists and is not a NumPy .npy file" in result.stderr, result.stderr)


# ---- install ----------------------------------------------------------------

def check_install(work):
    """cmake --install puts the tool and its manual page beside the library,
    and the installed tool runs from that prefix alone."""
    if not ARGS.build_dir or not ARGS.cmake:
        raise SystemExit("install: needs --build-dir and --cmake")
    prefix = os.path.join(work, "prefix")
    subprocess.run([ARGS.cmake, "--install", ARGS.build_dir, "--prefix", prefix], check=True, capture_output=True)
    tool = os.path.join(prefix, "bin", "zeb-spectrum")
    manual = os.path.join(prefix, "share", "man", "man1", "zeb-spectrum.1")
    check(os.path.exists(tool), "no bin/zeb-spectrum")
    check(os.path.exists(manual), "no share/man/man1/zeb-spectrum.1")
    result = subprocess.run([tool, "--version"], capture_output=True, text=True, env={"PATH": "/usr/bin:/bin"})
    check(result.returncode == 0 and result.stdout.startswith("zeb-spectrum "),
          "the installed tool does not run: %r" % result.stderr)
    result = subprocess.run(["man", "-l", "-Tutf8", manual], capture_output=True, text=True)
    check(result.returncode == 0 and "--freq-scale" in result.stdout.replace("\u2010", "-"),
          "man -l: %r" % result.stderr)


CHECKS = {
    "windows": check_windows, "density": check_density, "freq_scale": check_freq_scale,
    "colormap": check_colormap, "time_range": check_time_range, "plot_size": check_plot_size,
    "formats": check_formats, "stdin_stdout": check_stdin_stdout, "inputs": check_inputs,
    "option_words": check_option_words, "help_and_manual": check_help_and_manual, "npy": check_npy,
    "install": check_install,
}


def main():
    global ARGS

    def build_options(parser):
        parser.add_argument("--build-dir")
        parser.add_argument("--cmake")

    ARGS = base.parse_arguments(CHECKS, build_options)
    return base.run_check(CHECKS, ARGS)


if __name__ == "__main__":
    sys.exit(main())
