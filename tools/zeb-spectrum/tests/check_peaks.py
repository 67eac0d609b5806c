#!/usr/bin/env python3
"""End-to-end checks of zeb-spectrum's peak list. The reference is computed
apart from the tool: which maxima a spectrum shows by
scipy.signal.find_peaks(prominence=6) on scipy.signal.welch with the same
symmetric window, length and overlap; where and how loud each tone is from
what the file was made to hold.

    check_peaks.py CHECK --tool PATH --work DIR
"""
import math
import re
import sys

import numpy as np
import scipy.signal

import check_zeb_spectrum as base
from check_zeb_spectrum import check, run, sox
from check_views import WINDOWS, scipy_window, write_float_wav

DB_TOLERANCE = 0.05
BIN_TOLERANCE = 0.1


def peak_rows(stdout):
    """[(Hz, dBFS, kind, rest of the row)] of the single peak table; kind is
    "band" or "tone"."""
    rows = []
    lines = stdout.splitlines()
    for i, line in enumerate(lines):
        if not line.startswith("strongest peaks"):
            continue
        for row in lines[i + 1:]:
            parts = row.split()
            if len(parts) < 5 or parts[2] != "Hz" or parts[4] != "dBFS":
                break
            rows.append((float(parts[1]), float(parts[3]), "band" if " band " in row else "tone", row))
    return rows


def resolution(stdout):
    """The Hz the list says tones closer than merge into one."""
    m = re.search(r"tones closer than ([0-9.]+) Hz merge into one", stdout)
    return float(m.group(1)) if m else None


def scipy_peaks(x, rate, window, n, prominence=6.0):
    """Frequencies (Hz) of the maxima find_peaks sees in welch's spectrum."""
    f, pxx = scipy.signal.welch(x.astype(np.float32).astype(np.float64), fs=rate, window=scipy_window(window, n),
                                nperseg=n, noverlap=n // 2, detrend=False, scaling="spectrum")
    levels = 10 * np.log10(np.maximum(2 * pxx, 1e-30))
    found, _ = scipy.signal.find_peaks(levels, prominence=prominence)
    return f[found]


def tones_signal(rate, seconds, tones, phase_seed=1):
    """A sum of sines [(Hz, dBFS)], each of random phase."""
    t = np.arange(int(rate * seconds)) / rate
    rng = np.random.default_rng(phase_seed)
    x = np.zeros_like(t)
    for frequency, level in tones:
        x += 10 ** (level / 20) * np.sin(2 * np.pi * frequency * t + rng.uniform(0, 2 * np.pi))
    return x


def check_listed(rows, tones, bin_hz, what, tolerance_db=DB_TOLERANCE):
    """Each tone is listed as a tone within 0.1 bin and 0.05 dB."""
    for frequency, level in tones:
        near = [r for r in rows if abs(r[0] - frequency) <= 0.5 * bin_hz]
        if not check(near, "%s: %.2f Hz (%.2f dBFS) not listed: %s" % (what, frequency, level, rows)):
            continue
        row = near[0]
        check(row[2] == "tone", "%s: %.2f Hz listed as a band: %s" % (what, frequency, row[3]))
        check(abs(row[0] - frequency) <= BIN_TOLERANCE * bin_hz,
              "%s: %.2f Hz reads %.2f Hz (%.3f bins off)" % (what, frequency, row[0], abs(row[0] - frequency) / bin_hz))
        check(abs(row[1] - level) <= tolerance_db,
              "%s: %.2f Hz reads %.2f dBFS, made at %.2f" % (what, frequency, row[1], level))


def check_table(work):
    """Two tones 1 to 10 main lobes apart (the lobe from zero to zero), 0 to
    40 dB apart in level, through every window: each tone scipy's
    find_peaks sees at the stated resolution or further from the other is
    listed as a tone at its frequency and level; nothing else is listed."""
    rate, n, seconds = 48000, 1024, 4
    bin_hz = rate / n
    lobes = {"hann": 2, "hamming": 2, "blackman": 3, "blackman-harris": 4, "flattop": 5, "rect": 1,
             "kaiser": math.sqrt(1 + 8.6 ** 2 / math.pi ** 2), "kaiser:14": math.sqrt(1 + 14 ** 2 / math.pi ** 2)}
    for window in WINDOWS:
        for spacing in (1, 2, 3, 5, 10):
            for difference in (0, 10, 20, 40):
                first = 5000 + 0.31 * bin_hz
                tones = [(first, -10.0), (first + spacing * 2 * lobes[window] * bin_hz + 0.23 * bin_hz,
                                          -10.0 - difference)]
                x = tones_signal(rate, seconds, tones)
                write_float_wav("two.wav", rate, x)
                result = run(["--window", window, "--peaks", "10", "-o", "two.png", "two.wav"])
                rows = peak_rows(result.stdout)
                what = "%s, %g main lobes apart, %g dB" % (window, spacing, difference)
                apart = tones[1][0] - tones[0][0]
                if spacing == 1 and window != "rect":
                    check(resolution(result.stdout) <= apart, "%s: the stated resolution %s Hz is over %.1f Hz" % (
                        what, resolution(result.stdout), apart))
                if apart < resolution(result.stdout):
                    continue
                seen = scipy_peaks(x, rate, window, n)
                visible = [t for t in tones if np.any(np.abs(seen - t[0]) <= bin_hz)]
                check_listed(rows, visible, bin_hz, what)
                for row in rows:
                    check(any(abs(row[0] - t[0]) < 0.5 * bin_hz for t in tones),
                          "%s: listed %s, no tone there" % (what, row[3].strip()))


def check_issue_cases(work):
    """The cases the peak list was seen to get wrong, made with sox."""
    # Two tones 200 Hz apart with a 16 dB dip between them.
    sox("-r", 48000, "-b", 16, "tt.wav", "synth", 2, "sine", 1000, "sine", 1200, "remix", "1v0.3,2v0.1")
    result = run(["--peaks", "3", "tt.wav"])
    check_listed(peak_rows(result.stdout), [(1000, 20 * math.log10(0.3)), (1200, -20.0)], 48000 / 1024, "tt.wav")

    # The README's A-major chord: at the default order 440 Hz alone is
    # resolved (as scipy sees it too) and reads its level; at order 13 all three.
    sox("-r", 44100, "-b", 16, "chord.wav", "synth", 3, "sine", 440, "sine", 554.37, "sine", 659.25, "pinknoise",
        "remix", "1v0.5,2v0.25,3v0.18,4v0.02")
    chord = [(440, 20 * math.log10(0.5)), (554.37, 20 * math.log10(0.25)), (659.25, 20 * math.log10(0.18))]
    result = run(["--peaks", "3", "chord.wav"])
    rows = peak_rows(result.stdout)
    check_listed(rows, chord[:1], 44100 / 1024, "chord, order 10", tolerance_db=0.1)
    result = run(["--order", "13", "--fmax", "2000", "--peaks", "3", "chord.wav"])
    check_listed(peak_rows(result.stdout), chord, 44100 / 8192, "chord, order 13", tolerance_db=0.1)

    # A 110 Hz sawtooth: one entry, its fundamental with its harmonics; the
    # same entry when zoomed to 1 kHz.
    sox("-r", 44100, "-b", 16, "saw.wav", "synth", 3, "sawtooth", 110, "vol", 0.5)
    for zoom in ([], ["--fmax", "1000"]):
        result = run(["--order", "13", "--peaks", "3", "saw.wav"] + zoom)
        rows = peak_rows(result.stdout)
        check_listed(rows[:1], [(110, 20 * math.log10(0.5 * 2 / math.pi))], 44100 / 8192, "sawtooth %s" % zoom)
        check(rows and re.search(r"and harmonics 2\u2013(\d+)", rows[0][3]) and
              int(re.search(r"and harmonics 2\u2013(\d+)", rows[0][3]).group(1)) >= 20,
              "sawtooth %s: not listed with its harmonics: %s" % (zoom, rows))
        check(not [r for r in rows[1:] if abs(r[0] / 110 - round(r[0] / 110)) < 0.01],
              "sawtooth %s: a harmonic listed on its own: %s" % (zoom, rows))

    # Flat top: 1000 and 1500 Hz, a dip to -108 dB between.
    sox("-r", 48000, "-b", 16, "ft.wav", "synth", 2, "sine", 1000, "sine", 1500, "remix", "1v0.3,2v0.1")
    result = run(["--window", "flattop", "ft.wav"])
    check_listed(peak_rows(result.stdout), [(1000, 20 * math.log10(0.3)), (1500, -20.0)], 48000 / 1024, "flattop")

    # Pink noise on a log axis: humps, never a tone; each band's power.
    sox("-r", 44100, "-b", 16, "pink.wav", "synth", 12, "pinknoise", "vol", 0.5)
    result = run(["--freq-scale", "log", "pink.wav", "--csv", "pink.csv"])
    rows = peak_rows(result.stdout)
    check(rows and all(r[2] == "band" for r in rows), "pink noise: %s" % rows)

    # One second of 1 kHz at order 18 (the window over 48000 frames,
    # zero-padded): its sidelobes stand out as maxima, none is listed.
    sox("-r", 48000, "-b", 16, "k1.wav", "synth", 1, "sine", 1000, "vol", 0.5)
    result = run(["--order", "18", "--peaks", "10", "k1.wav"])
    rows = peak_rows(result.stdout)
    check(len([r for r in rows if abs(r[0] - 1000) < 200]) == 1, "order 18: %s" % rows)
    check_listed(rows, [(1000, -6.02)], 48000 / 2 ** 18, "order 18")

    # Hann, Blackman and flat top read a 1 kHz tone at 1000.0 Hz (within
    # 0.05 Hz: a "bin" of 0.5 Hz for the check).
    for window in ("hann", "blackman", "flattop"):
        result = run(["--window", window, "k1.wav"])
        check_listed(peak_rows(result.stdout), [(1000, -6.02)], 0.5, window)

    # 30 Hz at 44.1 kHz, order 10 (0.7 bins from DC, its mirror image
    # overlapping it), and 22 kHz beside Nyquist, through every window.
    # (sox's synth holds nothing so near Nyquist: that file comes from numpy.)
    for frequency in (30.0, 22000.0):
        if frequency < 1000:
            sox("-r", 44100, "-b", 16, "near.wav", "synth", 2, "sine", frequency, "vol", 0.5)
        else:
            write_float_wav("near.wav", 44100, tones_signal(44100, 2, [(frequency, -6.02)]))
        for window in WINDOWS:
            result = run(["--window", window, "near.wav"])
            check_listed(peak_rows(result.stdout), [(frequency, -6.02)], 44100 / 1024,
                         "%g Hz, %s" % (frequency, window))


def check_harmonics_and_humps(work):
    """A harmonic series in noise beside a noise hump: the series is one
    entry, the hump a band whose level is its power and whose shape is no
    tone's."""
    rate, n = 48000, 4096
    bin_hz = rate / n
    rng = np.random.default_rng(3)
    seconds = 8
    x = tones_signal(rate, seconds, [(220.0 * h, -12.0 - 20 * math.log10(h)) for h in range(1, 9)])
    noise = rng.standard_normal(int(rate * seconds))
    sos = scipy.signal.butter(4, [5000, 5600], btype="bandpass", fs=rate, output="sos")
    hump = scipy.signal.sosfilt(sos, noise)
    hump *= 10 ** (-30 / 20) / np.sqrt(np.mean(hump ** 2))
    write_float_wav("mix.wav", rate, x + hump + 1e-4 * noise)
    result = run(["--order", "12", "mix.wav", "--csv", "mix.csv"])
    rows = peak_rows(result.stdout)
    check_listed(rows[:1], [(220.0, -12.0)], bin_hz, "series")
    check(rows and "and harmonics 2\u20138" in rows[0][3], "series: %s" % rows[:1])
    bands = [r for r in rows if r[2] == "band"]
    if check(bands and 4900 < bands[0][0] < 5700, "hump: no band listed: %s" % rows):
        # The band's power within its 6 dB width: nearly the hump's mean
        # square of 1e-3, which reads -27 dBFS (a full-scale sine's mean
        # square, 1/2, reads 0 dBFS).
        check(-29 < bands[0][1] < -26.5, "hump: band level %.2f dBFS, made at -27 dBFS in all" % bands[0][1])
        # Its mark sits on the curve: the level the CSV shows at its maximum
        # is below the band's power, no tone level above the curve.
        frequencies, levels = base.read_spectrum_csv("mix.csv")
        inside = (frequencies > 4900) & (frequencies < 5700)
        check(levels[inside].max() < bands[0][1], "hump: the curve tops the band's power")


def check_progression(work):
    """A chord progression (C, F, G, two seconds each, each note with two
    harmonics): notes that start and stop within the file are tones, read
    at their power over the file (a third of the time: 4.8 dB below their
    level), with --peaks 8 at order 14."""
    rate = 44100
    t = np.arange(rate * 6) / rate
    chords = [(261.63, 329.63, 392.0), (349.23, 440.0, 523.25), (392.0, 493.88, 587.33)]
    x = 1e-4 * np.random.default_rng(5).standard_normal(len(t))
    for i, chord in enumerate(chords):
        on = (t >= 2 * i) & (t < 2 * i + 2)
        for f in chord:
            for h in (1, 2, 3):
                x[on] += 0.1 / h * np.sin(2 * np.pi * f * h * t[on])
    write_float_wav("progression.wav", rate, x)
    result = run(["--peaks", "8", "--order", "14", "--fmax", "2000", "-o", "progression.png", "progression.wav"])
    rows = peak_rows(result.stdout)
    for f in (261.63, 329.63, 349.23, 440.0, 493.88, 587.33):
        near = [r for r in rows if abs(r[0] - f) < 1.0]
        if check(near, "progression: %g Hz not listed: %s" % (f, rows)):
            check(near[0][2] == "tone", "progression: %g Hz listed as a band: %s" % (f, near[0][3]))
            check(abs(near[0][1] - (-20 - 10 * math.log10(3))) < 0.3,
                  "progression: %g Hz reads %.2f dBFS over the file, made at %.2f" % (
                      f, near[0][1], -20 - 10 * math.log10(3)))


CHECKS = {"progression": check_progression, "table": check_table, "issue_cases": check_issue_cases, "harmonics_humps": check_harmonics_and_humps}


def main():
    return base.run_check(CHECKS, base.parse_arguments(CHECKS))


if __name__ == "__main__":
    sys.exit(main())
