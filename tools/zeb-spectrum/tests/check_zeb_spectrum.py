#!/usr/bin/env python3
"""End-to-end checks of zeb-spectrum.

Every check makes its input with sox or espeak-ng (or by hand), runs the tool
and compares what it printed or wrote with what the input was made to hold,
or with an independent double-precision computation (numpy, scipy).

    check_zeb_spectrum.py CHECK --tool PATH --work DIR
"""
import argparse
import hashlib
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import wave
import zlib

import numpy as np
import scipy.io.wavfile
import scipy.signal

TOOL = None
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)
    return condition


def run(args, expect=0):
    result = subprocess.run([TOOL] + args, capture_output=True, text=True)
    if expect is not None and result.returncode != expect:
        raise SystemExit("zeb-spectrum %s: exit %d, expected %d\nstdout:\n%s\nstderr:\n%s" % (
            " ".join(args), result.returncode, expect, result.stdout, result.stderr))
    return result


def sox(*args):
    subprocess.run(["sox", "-D", "-n"] + [str(a) for a in args], check=True)


def tone_file(path, rate, fmt, tones, seconds=2):
    """A file holding sine tones [(Hz, dBFS), ...] mixed into one channel."""
    synth = []
    for frequency, _ in tones:
        synth += ["sine", frequency]
    mix = ",".join("%dv%.6f" % (i + 1, 10 ** (level / 20.0)) for i, (_, level) in enumerate(tones))
    sox("-r", rate, *fmt, path, "synth", seconds, *synth, "remix", mix)


def peak_tables(stdout):
    """{stream: [(Hz, dBFS, flagged wider than one tone), ...]} of the
    'strongest peaks' tables; the stream is "" for a single one."""
    tables = {}
    lines = stdout.splitlines()
    for i, line in enumerate(lines):
        if not line.startswith("strongest peaks"):
            continue
        head = line[len("strongest peaks"):]
        stream = head.split(" (")[0].lstrip(", ")
        rows = []
        for row in lines[i + 1:]:
            parts = row.split()
            if len(parts) < 5 or parts[2] != "Hz" or parts[4] != "dBFS":
                break
            rows.append((float(parts[1]), float(parts[3]), "wider than one tone" in row))
        tables[stream] = rows
    return tables


def printed_peaks(stdout, stream=""):
    """(Hz, dBFS) of a 'strongest peaks' table."""
    return [(f, l) for f, l, _ in peak_tables(stdout).get(stream, [])]


def summary_lines(stdout):
    """The warnings and notes that end the printed summary."""
    return [l for l in stdout.splitlines() if l.startswith("warning: ") or l.startswith("note: ")]


def check_warned(result, text, what):
    """text appears in a warning or note on stderr and again in the summary."""
    on_stderr = [l for l in result.stderr.splitlines() if "warning: " in l or "note: " in l]
    check(any(text in l for l in on_stderr), "%s: stderr %r lacks %r" % (what, result.stderr, text))
    check(any(text in l for l in summary_lines(result.stdout)),
          "%s: the summary %r lacks %r" % (what, summary_lines(result.stdout), text))


def check_unwarned(result, what):
    check("warning" not in result.stderr and not summary_lines(result.stdout),
          "%s: unexpected warning %r" % (what, result.stderr))


def read_spectrum_csv(path):
    with open(path) as f:
        check(f.readline().strip() == "frequency_hz,level_dbfs", path + ": header")
    data = np.loadtxt(path, delimiter=",", skiprows=1, ndmin=2)
    return data[:, 0], data[:, 1]


def read_spectrogram_csv(path):
    with open(path) as f:
        check(f.readline().strip() == "time_s,frequency_hz,level_dbfs", path + ": header")
    data = np.loadtxt(path, delimiter=",", skiprows=1, ndmin=2)
    times = np.unique(data[:, 0])
    frequencies = np.unique(data[:, 1])
    levels = data[:, 2].reshape(len(times), len(frequencies))
    return times, frequencies, levels


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


# A tone's printed frequency and level: closer than a tenth of a bin and
# 0.05 dB, so that an error of either size fails.
BIN_TOLERANCE = 0.04
DB_TOLERANCE = 0.025


def check_tones(stdout, tones, bin_hz, what, tolerance_db=DB_TOLERANCE, tolerance_bins=BIN_TOLERANCE, stream=""):
    """Each tone is among the printed peaks, at its frequency and level."""
    peaks = printed_peaks(stdout, stream)
    for frequency, level in tones:
        near = [p for p in peaks if abs(p[0] - frequency) <= bin_hz]
        if check(near, "%s: no peak within a bin (%.2f Hz) of %g Hz; peaks %s" % (what, bin_hz, frequency, peaks)):
            check(abs(near[0][0] - frequency) <= tolerance_bins * bin_hz,
                  "%s: %g Hz reads %.2f Hz, %.3f bins off" % (what, frequency, near[0][0],
                                                               abs(near[0][0] - frequency) / bin_hz))
            check(abs(near[0][1] - level) <= tolerance_db,
                  "%s: %g Hz reads %.2f dBFS, made at %.2f dBFS" % (what, frequency, near[0][1], level))
    if peaks and tones:
        loudest = max(tones, key=lambda t: t[1])
        check(abs(peaks[0][0] - loudest[0]) <= bin_hz, "%s: strongest peak %s is not %g Hz" % (what, peaks[0], loudest[0]))


def hann(n):
    """The library's symmetric window."""
    return 0.5 - 0.5 * np.cos(2.0 * np.pi * np.arange(n) / (n - 1))


def read_wav(path, channel=0):
    """Samples scaled as libsndfile scales them; channel 0 mixes."""
    rate, data = scipy.io.wavfile.read(path)
    if data.dtype == np.int16:
        x = data / 32768.0
    elif data.dtype == np.int32:
        x = data / 2147483648.0
    elif data.dtype == np.uint8:
        x = (data.astype(np.float64) - 128.0) / 128.0
    else:
        x = data.astype(np.float64)
    if x.ndim == 2:
        x = x.mean(axis=1) if channel == 0 else x[:, channel - 1]
    return rate, x


# ---- the checks -------------------------------------------------------------

def check_demo(work):
    """The built-in signal: its two tones, and every bin against the chain in
    double precision."""
    result = run(["--csv", "demo.csv", "-o", "demo.png"])
    rate, n = 48000.0, 1024
    check_tones(result.stdout, [(0.11 * rate, 0.0), (0.27 * rate, 20 * math.log10(0.3))], rate / n, "demo")
    check(png_size("demo.png") == (1200, 620), "demo.png is not a 1200x620 PNG")
    check("HalvoZEB 4.5" in result.stdout, "the demo names the library")
    # Its tones are specified by level; their sum passing 1 is not a damaged
    # recording, so a first run says nothing about full scale.
    check("warning" not in result.stdout + result.stderr, "the demo warns: " + result.stderr.strip())

    # The same signal, generated here: two tones and a fixed noise.
    state = 0x2545F491
    x = np.empty(n)
    for j in range(n):
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        noise = (state >> 8) * (1.0 / 8388608.0) - 1.0
        x[j] = 0.004 * noise + math.cos(2 * math.pi * 0.11 * j) + 0.3 * math.cos(2 * math.pi * 0.27 * j)
    x = x.astype(np.float32).astype(np.float64)
    w = hann(n)
    magnitude = np.abs(np.fft.fft(x * w))[: n // 2 + 1] * 2.0 / w.sum()
    magnitude[[0, -1]] /= 2  # DC and Nyquist have no mirror image
    reference = 20 * np.log10(np.maximum(magnitude, 1e-10))
    frequencies, levels = read_spectrum_csv("demo.csv")
    check(len(levels) == n // 2 + 1, "demo.csv has %d bins" % len(levels))
    check(np.allclose(frequencies, np.arange(n // 2 + 1) * rate / n, atol=1e-3), "demo.csv frequencies")
    # Single precision leaves about 1e-7 of full scale of error in a bin.
    error = np.abs(levels - reference)
    strong = reference > -60
    check(error[strong].max() < 0.01, "demo: bins above -60 dBFS differ by up to %.4f dB" % error[strong].max())
    check(error.max() < 0.3, "demo: some bin differs by %.3f dB" % error.max())


TONE_TABLE = [
    # name, extension, sox format options, rate, tones (Hz, dBFS), order
    # (sox warns of clipping at full scale: it stores +1.0 as 1 - 2^-31.)
    ("float 48 kHz full scale", "wav", ["-e", "floating-point", "-b", "32"], 48000, [(1000, 0.0)], 10),
    ("16-bit 44.1 kHz two tones", "wav", ["-b", "16"], 44100, [(2500, -6.0), (440, -20.0)], 12),
    ("8-bit 16 kHz", "wav", ["-b", "8"], 16000, [(3000, -3.0)], 10),
    ("24-bit FLAC 96 kHz", "flac", ["-b", "24"], 96000, [(15000, -12.0)], 11),
    ("32-bit AIFF 22.05 kHz", "aiff", ["-b", "32"], 22050, [(100, -1.0), (5000, -40.0)], 12),
    ("16-bit 8 kHz off-bin tone", "wav", ["-b", "16"], 8000, [(1234.5, -10.0)], 9),
]


def check_tones_table(work):
    for name, extension, fmt, rate, tones, order in TONE_TABLE:
        path = "tone-%d.%s" % (TONE_TABLE.index((name, extension, fmt, rate, tones, order)), extension)
        tone_file(path, rate, fmt, tones)
        result = run(["--order", str(order), path])
        check_tones(result.stdout, tones, rate / 2 ** order, name)
        check(os.path.exists(path.rsplit(".", 1)[0] + "-spectrum.png"), name + ": no derived PNG")
    # Lossy Ogg/Vorbis keeps the tone's frequency and, nearly, its level.
    tone_file("tone.ogg", 48000, [], [(1000, -6.0)])
    result = run(["tone.ogg"])
    check_tones(result.stdout, [(1000, -6.0)], 48000 / 1024, "Ogg/Vorbis", tolerance_db=0.5)


def check_chirp(work):
    """A linear sweep: the spectrogram's ridge follows it."""
    rate, seconds, f0, f1 = 16000, 3, 200.0, 7000.0
    sox("-r", rate, "-b", "16", "chirp.wav", "synth", seconds, "sine", "%g:%g" % (f0, f1), "gain", "-3")
    run(["--mode", "spectrogram", "--order", "10", "--hop", "256", "--csv", "chirp.csv", "chirp.wav"])
    check(png_size("chirp-spectrogram.png") == (1200, 620), "chirp-spectrogram.png is not a 1200x620 PNG")
    times, frequencies, levels = read_spectrogram_csv("chirp.csv")
    n = 1024
    check(len(times) == 1 + (rate * seconds - n) // 256, "chirp: %d blocks" % len(times))
    check(np.allclose(times, (np.arange(len(times)) * 256 + n / 2) / rate, atol=1e-4), "chirp: block times")
    bin_hz = rate / n
    ridge = frequencies[np.argmax(levels, axis=1)]
    expected = f0 + (f1 - f0) * times / seconds
    worst = np.abs(ridge - expected).max()
    check(worst <= 2 * bin_hz, "chirp: the ridge is up to %.1f Hz off the sweep" % worst)
    # A sweep of 145 Hz within one block spreads its level: the ridge stays
    # near the tone's -3 dBFS, far from the rest.
    top = levels.max(axis=1)
    check(top.min() > -8.0 and top.max() < -2.5, "chirp: ridge levels %.2f..%.2f dBFS" % (top.min(), top.max()))
    far = np.abs(frequencies[None, :] - expected[:, None]) > 1500
    check((levels[far] < top.min() - 60).all(), "chirp: energy far from the ridge")


def check_speech(work):
    """Speech from espeak-ng, named the way a new user would."""
    subprocess.run(["espeak-ng", "-w", "speech.wav", "The quick brown fox jumps over the lazy dog."], check=True)
    before = digest("speech.wav")
    result = run(["speech.wav"])
    check(digest("speech.wav") == before, "speech.wav changed")
    check(png_size("speech-spectrum.png") == (1200, 620), "speech-spectrum.png is not a 1200x620 PNG")
    peaks = printed_peaks(result.stdout)
    check(peaks and 70 <= peaks[0][0] <= 1500, "speech: strongest peak %s outside the voice's range" % peaks[:1])
    # A second run replaces its own PNG.
    run(["speech.wav"])
    result = run(["-m", "spectrogram", "--csv", "speech.csv", "--fmax", "8000", "speech.wav"])
    check(digest("speech.wav") == before, "speech.wav changed")
    check(png_size("speech-spectrogram.png") == (1200, 620), "speech-spectrogram.png is not a 1200x620 PNG")
    times, frequencies, levels = read_spectrogram_csv("speech.csv")
    check(frequencies.max() <= 8000 and frequencies.max() > 7970, "speech: --fmax 8000")
    voiced = levels.max(axis=1) > -50
    low = frequencies[np.argmax(levels, axis=1)] < 4000
    check(voiced.sum() > len(times) / 3, "speech: only %d of %d blocks carry sound" % (voiced.sum(), len(times)))
    check(low[voiced].mean() > 0.9, "speech: the loudest bins of voiced blocks lie mostly above 4 kHz")


def check_stereo24(work):
    """24-bit stereo at 44.1 kHz: each channel alone and the mix."""
    left, right = (1000.0, -3.0), (3000.0, -9.0)
    sox("-r", 44100, "-b", "24", "stereo.wav", "synth", 2, "sine", left[0], "sine", right[0],
        "remix", "1v%.6f" % 10 ** (left[1] / 20), "2v%.6f" % 10 ** (right[1] / 20))
    bin_hz = 44100 / 1024
    result = run(["--channel", "1", "stereo.wav", "-o", "left.png"])
    check_tones(result.stdout, [left], bin_hz, "channel 1")
    check(not [p for p in printed_peaks(result.stdout) if abs(p[0] - right[0]) < 100], "channel 1 holds 3 kHz")
    check("2 channels (channel 1)" in result.stdout, "channel 1 is named")
    result = run(["--channel", "2", "stereo.wav", "-o", "right.png"])
    check_tones(result.stdout, [right], bin_hz, "channel 2")
    result = run(["stereo.wav", "--channel", "mix", "-o", "mix.png"])
    mix = 20 * math.log10(0.5)
    check_tones(result.stdout, [(left[0], left[1] + mix), (right[0], right[1] + mix)], bin_hz, "mix")
    check("2 channels (mix)" in result.stdout, "the mix is named")
    check("Signed 24 bit PCM" in result.stdout, "the format is named")
    # By default each channel on its own: its own peaks and CSV column.
    result = run(["stereo.wav", "--csv", "each.csv"])
    check("2 channels (each on its own)" in result.stdout, "the default names each channel")
    tables = peak_tables(result.stdout)
    check(sorted(tables) == ["channel 1", "channel 2"], "default: peak tables %s" % sorted(tables))
    check_tones(result.stdout, [left], bin_hz, "default, channel 1", stream="channel 1")
    check_tones(result.stdout, [right], bin_hz, "default, channel 2", stream="channel 2")
    check(not [p for p in printed_peaks(result.stdout, "channel 1") if abs(p[0] - right[0]) < 100],
          "default: channel 1 lists 3 kHz")
    with open("each.csv") as f:
        check(f.readline().strip() == "frequency_hz,level_dbfs_ch1,level_dbfs_ch2", "each.csv: header")
    data = np.loadtxt("each.csv", delimiter=",", skiprows=1)
    for channel, (frequency, level) in ((1, left), (2, right)):
        k = int(round(frequency / bin_hz))
        check(abs(data[k - 3:k + 4, channel].max() - level) < 1.5, "each.csv: channel %d near %g Hz" % (channel, frequency))
    check(png_size("stereo-spectrum.png") == (1200, 620), "stereo-spectrum.png is not a 1200x620 PNG")
    # The spectrogram: a panel per channel.
    run(["stereo.wav", "-m", "spectrogram", "--csv", "each-sg.csv", "-q"])
    check(png_size("stereo-spectrogram.png") == (1200, 72 + 2 * 300 + 30 + 64), "stereo spectrogram: two panels")
    with open("each-sg.csv") as f:
        check(f.readline().strip() == "time_s,frequency_hz,level_dbfs_ch1,level_dbfs_ch2", "each-sg.csv: header")


def check_antiphase(work):
    """L = -R: the mix cancels, which only the mix, asked for, shows."""
    sox("-r", 48000, "-b", "16", "anti.wav", "synth", 2, "sine", 1000, "remix", "1v0.5", "1v-0.5")
    bin_hz = 48000 / 1024
    result = run(["anti.wav"])
    for stream in ("channel 1", "channel 2"):
        check_tones(result.stdout, [(1000, -6.02)], bin_hz, "antiphase " + stream, stream=stream, tolerance_db=0.03)
    result = run(["anti.wav", "--channel", "mix"])
    check("no peaks" in result.stdout and not peak_tables(result.stdout), "the antiphase mix lists peaks")


def check_welch(work):
    """The averaged spectrum against scipy.signal.welch with the same window."""
    subprocess.run(["espeak-ng", "-w", "speech.wav", "Spectra of audio files, averaged block by block."], check=True)
    sox("-r", 44100, "-b", "24", "stereo.wav", "synth", 1.5, "sine", 700, "pinknoise", "remix", "1v0.3", "2v0.1")
    cases = [("speech.wav", 0, 10), ("speech.wav", 0, 8), ("stereo.wav", 0, 11), ("stereo.wav", 2, 9)]
    for path, channel, order in cases:
        args = ["--order", str(order), "--csv", "welch.csv", "-o", "welch.png", path, "-q",
                "--channel", str(channel) if channel else "mix"]
        run(args)
        rate, x = read_wav(path, channel)
        frequencies, levels = read_spectrum_csv("welch.csv")
        compare_with_welch(frequencies, levels, x, rate, 2 ** order, "%s channel %d order %d" % (path, channel, order))


def welch_levels(x, rate, n, nfft=None, hop=None):
    """scipy's Welch estimate in the tool's dBFS: its "spectrum" scaling gives
    a tone's squared RMS with the one side doubled but DC and Nyquist not, so
    a full-scale sine reads 0 dBFS at 2 * pxx and a DC offset D reads D^2 at
    pxx."""
    f, pxx = scipy.signal.welch(x, fs=rate, window=hann(n), nperseg=n, noverlap=n - (hop or n // 2),
                                nfft=nfft, detrend=False, scaling="spectrum")
    power = 2 * pxx
    power[[0, -1]] = pxx[[0, -1]]
    return f, 10 * np.log10(np.maximum(power, 1e-30))


def compare_with_welch(frequencies, levels, x, rate, n, what, nfft=None, tolerance=0.02):
    """Every bin, the first and last included, against scipy.signal.welch."""
    f, reference = welch_levels(x, rate, n, nfft)
    if not check(len(levels) == len(f), "%s: %d bins, scipy has %d" % (what, len(levels), len(f))):
        return
    check(np.allclose(frequencies, f, atol=1e-3), "%s: frequencies" % what)
    strong = reference > reference.max() - 60
    error = np.abs(levels - reference)[strong]
    check(error.max() < tolerance, "%s: up to %.4f dB from scipy (bin %d)" % (
        what, error.max(), np.flatnonzero(strong)[np.argmax(error)]))
    for k in (0, len(f) - 1):
        if strong[k]:
            check(abs(levels[k] - reference[k]) < tolerance,
                  "%s: bin %d reads %.4f, scipy %.4f" % (what, k, levels[k], reference[k]))


def check_threads(work):
    """Any number of threads gives the same bytes as one."""
    sox("-r", 48000, "-b", "16", "long.wav", "synth", 20, "sine", 440, "whitenoise", "sine", "3000:9000",
        "remix", "1v0.4,2v0.05,3v0.2")
    variants = [["--mode", "spectrum", "--order", "12", "--hop", "1000"],
                ["--mode", "spectrogram", "--order", "9", "--hop", "200", "--fmax", "4000"]]
    for v, args in enumerate(variants):
        outputs = []
        for threads in (1, 2, 5):
            png, csv = "t%d-%d.png" % (v, threads), "t%d-%d.csv" % (v, threads)
            result = run(args + ["--threads", str(threads), "-o", png, "--csv", csv, "long.wav"])
            text = "\n".join(l for l in result.stdout.splitlines() if "thread" not in l and "wrote" not in l)
            outputs.append((text, digest(png), digest(csv)))
        check(outputs[0] == outputs[1] == outputs[2], "%s: the output depends on the thread count" % args[1])


def make_bad_inputs():
    sox("-r", 44100, "-b", "24", "good.wav", "synth", 0.5, "sine", 1000, "sine", 2000)
    with open("notes.txt", "w") as f:
        f.write("not a picture\n")
    with open("fake.wav", "w") as f:
        f.write("this is text, not audio\n" * 20)
    with wave.open("empty.wav", "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
    with open("good.wav", "rb") as f, open("cut.wav", "wb") as g:
        g.write(f.read(20))
    os.mkdir("folder.wav")
    os.mkdir("folder.png")
    with open("notes.png", "w") as f:
        f.write("not a picture\n")
    shutil.copy("good.wav", "sound.png")
    os.symlink("good.wav", "link.png")
    os.mkfifo("pipe.wav")
    shutil.copy("good.wav", "locked.wav")
    os.chmod("locked.wav", 0)


BAD_INPUTS = [
    # arguments, text the one line on stderr must hold
    (["missing.wav"], "missing.wav: no such file"),
    (["folder.wav"], "folder.wav: is a directory"),
    (["pipe.wav"], "pipe.wav: is not a regular file"),
    (["fake.wav"], "fake.wav: not an audio file"),
    (["cut.wav"], "cut.wav: not an audio file"),
    (["empty.wav"], "empty.wav: has no audio frames"),
    (["--bogus", "good.wav"], "unknown option"),
    (["-o", "one.png", "good.wav", "other.wav"], "--output one.png names one file for 2 INPUT files"),
    (["--order", "4", "good.wav"], "--order 4 is out of range"),
    (["--order", "19", "good.wav"], "--order 19 is out of range"),
    (["--order", "ten", "good.wav"], "--order"),
    (["--hop", "0", "good.wav"], "--hop 0 is out of range"),
    (["--order", "8", "--hop", "257", "good.wav"], "--hop 257 is out of range"),
    (["--channel", "3", "good.wav"], "good.wav: has no channel 3"),
    (["--channel", "0", "good.wav"], "--channel 0"),
    (["--mode", "waterfall", "good.wav"], "--mode waterfall"),
    (["--range", "5", "good.wav"], "--range"),
    (["--threads", "0", "good.wav"], "--threads 0"),
    (["--fmax", "30000", "good.wav"], "good.wav: --fmax 30000 Hz is above"),
    (["--fmin", "100", "--fmax", "110", "good.wav"], "no FFT bin"),
    (["-o", "no-such-folder/out.png", "good.wav"], "no-such-folder/out.png: cannot be written"),
    (["-o", "good.wav", "good.wav"], "--output good.wav: expected a name ending in .png, .svg or .pdf"),
    (["-o", "sound.png", "sound.png"], "sound.png: is the input file"),
    (["-o", "link.png", "good.wav"], "link.png: is the input file"),
    (["-o", "notes.txt", "good.wav"], "--output notes.txt: expected a name ending in .png, .svg or .pdf"),
    (["-o", "notes.png", "good.wav"], "notes.png: exists and is not a PNG"),
    (["-o", "folder.png", "good.wav"], "folder.png: is a directory"),
    (["--csv", "good.wav", "good.wav"], "good.wav: is the input file"),
    (["--csv", "notes.txt", "good.wav"], "notes.txt: exists and is not a CSV"),
    (["--csv", "same.png", "-o", "same.png", "good.wav"], "same.png: is also the plot's output"),
]


def listing():
    state = {}
    for root, dirs, files in os.walk("."):
        for name in dirs + files:
            path = os.path.join(root, name)
            if os.path.islink(path) or os.path.isdir(path) or not os.path.isfile(path):
                state[path] = os.lstat(path).st_mode
            elif os.access(path, os.R_OK):
                state[path] = digest(path)
            else:
                state[path] = (os.stat(path).st_size, os.stat(path).st_mtime_ns)
    return state


def check_bad_input(work):
    make_bad_inputs()
    before = listing()
    cases = list(BAD_INPUTS)
    if os.geteuid() != 0:  # root reads it all the same
        cases.append((["locked.wav"], "locked.wav: cannot be read: Permission denied"))
    for args, text in cases:
        result = run(args, expect=None)
        lines = result.stderr.splitlines()
        what = " ".join(args)
        check(result.returncode == 2, "%s: exit %d, expected 2" % (what, result.returncode))
        check(len(lines) == 1 and text in lines[0], "%s: stderr %r lacks %r" % (what, result.stderr, text))
        check(listing() == before, "%s: files changed or left behind" % what)
        if listing() != before:
            break


def check_interrupted(work):
    """An interrupted run leaves the old output as it was and no temporary."""
    sox("-r", 8000, "-b", "16", "in.wav", "synth", 30, "sine", 300)
    run(["in.wav", "-o", "out.png", "-q"])
    before = listing()
    # A 16384-point FFT at every sample: minutes of work, stopped at once.
    process = subprocess.Popen([TOOL, "--order", "14", "--hop", "1", "--threads", "2", "-q", "-o", "out.png",
                                "--csv", "out.csv", "in.wav"])
    time.sleep(0.5)
    process.send_signal(signal.SIGTERM)
    check(process.wait(timeout=60) != 0, "the interrupted run reported success")
    check(listing() == before, "files changed or left behind after SIGTERM")



# ---- what reading and the edges of the spectrum must get right --------------

def write_float_wav(path, rate, samples):
    """A 32-bit float WAV of samples (frames x channels, or one channel)."""
    scipy.io.wavfile.write(path, rate, np.asarray(samples, dtype=np.float32))


def spectrogram_reference(x, rate, n, hop):
    """scipy's spectrogram in the tool's dBFS (see welch_levels)."""
    f, t, sxx = scipy.signal.spectrogram(x, fs=rate, window=hann(n), nperseg=n, noverlap=n - hop,
                                         detrend=False, scaling="spectrum", mode="psd")
    power = 2 * sxx
    power[[0, -1], :] = sxx[[0, -1], :]
    return f, t, 10 * np.log10(np.maximum(power, 1e-20)).T


def check_edges(work):
    """DC and Nyquist at their level, peaks at the lowest and highest bins,
    the floor, and the first and last bin and block against scipy."""
    rate, n = 8000, 1024
    frames = np.arange(4 * rate)
    write_float_wav("ends.wav", rate, 0.5 + 0.25 * (-1.0) ** frames)
    result = run(["ends.wav", "--csv", "ends.csv"])
    frequencies, levels = read_spectrum_csv("ends.csv")
    check(frequencies[0] == 0.0 and frequencies[-1] == rate / 2, "ends.csv: from 0 to Nyquist")
    check(abs(levels[0] - 20 * math.log10(0.5)) < 0.005, "a DC offset of 0.5 reads %.4f dBFS" % levels[0])
    check(abs(levels[-1] - 20 * math.log10(0.25)) < 0.005, "0.25 at Nyquist reads %.4f dBFS" % levels[-1])
    check_tones(result.stdout, [(0.0, -6.02), (rate / 2, -12.04)], rate / n, "DC and Nyquist")
    compare_with_welch(frequencies, levels, 0.5 + 0.25 * (-1.0) ** frames.astype(np.float64), rate, n, "ends.wav")

    # Tones a bin or two from either end are found; their mirror images
    # overlap them, so they get a wider tolerance.
    rate = 44100
    t = np.arange(2 * rate) / rate
    for frequency in (30.0, 75.0, 22000.0):
        write_float_wav("near.wav", rate, 0.5 * np.sin(2 * np.pi * frequency * t))
        result = run(["near.wav", "-o", "near.png"])
        check_tones(result.stdout, [(frequency, -6.02)], rate / 1024, "%g Hz near an end" % frequency,
                    tolerance_db=0.5, tolerance_bins=0.25)

    # Digital silence: every bin and block at the floor, nothing listed.
    write_float_wav("silence.wav", 16000, np.zeros(16000))
    result = run(["silence.wav", "--csv", "silence.csv"])
    frequencies, levels = read_spectrum_csv("silence.csv")
    check((levels == -200.0).all(), "silence: levels %g..%g, not the -200 dBFS floor" % (levels.min(), levels.max()))
    check("no peaks" in result.stdout, "silence lists peaks")
    run(["silence.wav", "-m", "spectrogram", "--csv", "silence-sg.csv", "-q"])
    _, _, levels = read_spectrogram_csv("silence-sg.csv")
    check((levels == -200.0).all(), "silent spectrogram: levels above the floor")

    # The spectrogram against scipy, every block and bin: a sweep with noise.
    rate, n, hop = 16000, 512, 200
    rng = np.random.default_rng(5)
    t = np.arange(int(1.5 * rate)) / rate
    x = 0.4 * np.sin(2 * np.pi * (300 * t + 1800 * t * t)) + 0.02 * rng.standard_normal(len(t)) + 0.05
    write_float_wav("sweep.wav", rate, x)
    run(["sweep.wav", "-m", "spectrogram", "--order", "9", "--hop", str(hop), "--csv", "sweep.csv", "-q"])
    times, frequencies, levels = read_spectrogram_csv("sweep.csv")
    f, tt, reference = spectrogram_reference(x.astype(np.float32).astype(np.float64), rate, n, hop)
    if check(levels.shape == reference.shape, "sweep: %s blocks x bins, scipy %s" % (levels.shape, reference.shape)):
        check(np.allclose(times, tt, atol=1e-4), "sweep: block times differ from scipy's")
        check(np.allclose(frequencies, f, atol=1e-3), "sweep: frequencies differ from scipy's")
        # Within 40 dB of the top: lower down, beside the DC offset's lobe,
        # cancellation shows the window's single-precision rounding.
        strong = reference > reference.max() - 40
        error = np.abs(levels - reference)
        check(error[strong].max() < 0.02, "sweep: up to %.4f dB from scipy" % error[strong].max())
        for block in (0, -1):
            for k in (0, -1):
                check(abs(levels[block, k] - reference[block, k]) < 0.02,
                      "sweep: block %d bin %d reads %.4f, scipy %.4f" % (block, k, levels[block, k],
                                                                        reference[block, k]))


def check_nonfinite(work):
    """NaN and infinity: counted, reported, and no other block changes."""
    rate = 48000
    clean = 0.5 * np.sin(2 * np.pi * 1000 * np.arange(rate) / rate)
    bad = clean.copy()
    bad[[10000, 30000, 30001]] = [np.nan, np.inf, -np.inf]
    write_float_wav("clean.wav", rate, clean)
    write_float_wav("bad.wav", rate, bad)
    result = run(["bad.wav", "--csv", "bad.csv"])
    check_warned(result, "3 samples not finite (NaN or infinity), the first at frame 10000", "bad.wav")
    check_tones(result.stdout, [(1000, -6.02)], rate / 1024, "bad.wav")
    frequencies, levels = read_spectrum_csv("bad.csv")
    zeroed = bad.copy()
    zeroed[~np.isfinite(zeroed)] = 0
    compare_with_welch(frequencies, levels, zeroed.astype(np.float32).astype(np.float64), rate, 1024, "bad.wav")

    # Block by block: only the blocks that hold a bad sample differ.
    for name in ("clean", "bad"):
        run([name + ".wav", "-m", "spectrogram", "--csv", name + "-sg.csv", "-q"])
    _, _, before = read_spectrogram_csv("clean-sg.csv")
    _, _, after = read_spectrogram_csv("bad-sg.csv")
    starts = np.arange(len(before)) * 512
    holds = np.zeros(len(before), bool)
    for frame in (10000, 30000, 30001):
        holds |= (starts <= frame) & (frame < starts + 1024)
    changed = (before != after).any(axis=1)
    check(not changed[~holds].any(), "blocks without a bad sample changed: %s" % np.flatnonzero(changed & ~holds))
    check(changed[holds].all(), "blocks with a bad sample are unchanged")

    # In one channel of two: named, and the other channel untouched.
    write_float_wav("bad2.wav", rate, np.stack([clean, bad], axis=1))
    result = run(["bad2.wav", "--csv", "bad2.csv"])
    check_warned(result, "3 samples of channel 2 not finite", "bad2.wav")
    run(["clean.wav", "--csv", "clean.csv", "-q"])
    data = np.loadtxt("bad2.csv", delimiter=",", skiprows=1)
    _, clean_levels = read_spectrum_csv("clean.csv")
    check((data[:, 1] == clean_levels).all(), "bad2.wav: channel 1 changed by channel 2's bad samples")
    check_unwarned(run(["clean.wav", "-o", "clean.png"]), "clean.wav")


def check_short(work):
    """Files shorter than the FFT: the window over the samples there are."""
    rate = 44100
    cases = [  # frames, order, Hz, dBFS
        (700, 10, 1000.0, -6.02), (2 * rate, 18, 1000.0, -3.04), (10, 10, 3000.0, -6.02)]
    for frames, order, frequency, level in cases:
        n = 2 ** order
        x = 10 ** (level / 20) * np.sin(2 * np.pi * frequency * np.arange(frames) / rate)
        write_float_wav("short.wav", rate, x)
        what = "%d frames, order %d" % (frames, order)
        result = run(["short.wav", "--order", str(order), "--csv", "short.csv"])
        check_warned(result, "%d frames, fewer than the FFT size %d" % (frames, n), what)
        frequencies, levels = read_spectrum_csv("short.csv")
        compare_with_welch(frequencies, levels, x.astype(np.float32).astype(np.float64), rate, frames, what,
                           nfft=n)
        if frames >= 700:
            check_tones(result.stdout, [(frequency, level)], rate / frames, what)
        # The spectrogram's one block is the same.
        run(["short.wav", "--order", str(order), "-m", "spectrogram", "--csv", "short-sg.csv", "-q"])
        _, _, block = read_spectrogram_csv("short-sg.csv")
        check(block.shape[0] == 1 and np.abs(block[0] - levels).max() < 0.001, what + ": the spectrogram's block")
    write_float_wav("two.wav", rate, [0.5, -0.5])
    result = run(["two.wav"], expect=2)
    check("too few for a window" in result.stderr, "two frames: %r" % result.stderr)


def check_truncated(work):
    """A WAV whose data ends before its header says: warned, and analysed
    over the frames there are, not padded with silence."""
    sox("-r", 48000, "-b", "16", "full.wav", "synth", 6, "sine", 1000, "gain", "-6.02")
    with open("full.wav", "rb") as f:
        data = f.read()
    frames = 16384
    with open("cut.wav", "wb") as f:
        f.write(data[:44 + 2 * frames])
    for mode in ("spectrum", "spectrogram"):
        result = run(["cut.wav", "-m", mode, "--csv", "cut.csv"])
        check_warned(result, "the data ends after %d of the 288000 frames its header gives" % frames, mode)
    result = run(["cut.wav", "--csv", "cut.csv"])
    check_tones(result.stdout, [(1000, -6.02)], 48000 / 1024, "cut.wav")
    rate, x = read_wav("full.wav")
    frequencies, levels = read_spectrum_csv("cut.csv")
    compare_with_welch(frequencies, levels, x[:frames], rate, 1024, "cut.wav")

    # A FLAC header that claims 2^35 frames: the picture spans the second
    # there is, a tone in its first half and silence in the second.
    sox("-r", 16000, "-b", "16", "half.wav", "synth", 0.5, "sine", 2000, "gain", "-21", "pad", "0", "0.5")
    subprocess.run(["sox", "-D", "half.wav", "claims.flac"], check=True)
    with open("claims.flac", "rb") as f:
        data = bytearray(f.read())
    assert data[:4] == b"fLaC"
    # STREAMINFO's last 36 bits before the MD5: the total sample count.
    field = int.from_bytes(data[21:26], "big")
    field = (field & ~((1 << 36) - 1)) | (1 << 35)
    data[21:26] = field.to_bytes(5, "big")
    with open("claims.flac", "wb") as f:
        f.write(data)
    result = run(["claims.flac", "-m", "spectrogram", "-o", "claims.png"])
    check_warned(result, "the data ends after 16000 of the %d frames its header gives" % (1 << 35), "claims.flac")
    image = read_png("claims.png")
    left, top, width, height = 90, 72, 990, 484
    y = top + height - 1 - int((128 + 0.5) * height / 513)
    check(np.abs(image[y, left + width // 4] - colour_of(code_of(-21.0, -120.0, 0.0))).max() <= 1,
          "claims.flac: no tone at a quarter of the width: %s" % image[y, left + width // 4])
    check(np.abs(image[y, left + 3 * width // 4] - colour_of(0)).max() <= 1,
          "claims.flac: no silence at three quarters of the width: %s" % image[y, left + 3 * width // 4])


def check_unknown_length(work):
    """An Ogg file cut short, whose length libsndfile cannot tell: read to
    its end, noted, not planned over 2^63 frames."""
    sox("-r", 48000, "tone.ogg", "synth", 3, "sine", 1000, "gain", "-6")
    with open("tone.ogg", "rb") as f:
        data = f.read()
    with open("cut.ogg", "wb") as f:
        f.write(data[:8000])
    for mode in ("spectrum", "spectrogram"):
        try:
            result = subprocess.run([TOOL, "cut.ogg", "-m", mode], capture_output=True, text=True, timeout=60)
        except subprocess.TimeoutExpired:
            check(False, "cut.ogg, %s: still running after 60 s" % mode)
            continue
        check(result.returncode == 0, "cut.ogg, %s: exit %d: %s" % (mode, result.returncode, result.stderr))
        check_warned(result, "the file does not give its length; read to its end", "cut.ogg " + mode)
        if mode == "spectrum":
            check_tones(result.stdout, [(1000, -6.0)], 48000 / 1024, "cut.ogg", tolerance_db=0.5)


def check_close_tones(work):
    """The peak list states its resolution (the closest two equal tones may
    lie and each stand 6 dB above the dip between them: three bins with
    Hann) and lists a maximum that two tones closer than that have merged
    into as a band, with the band's power."""
    rate = 48000
    t = np.arange(2 * rate) / rate
    write_float_wav("close.wav", rate, 0.4 * np.sin(2 * np.pi * 1000 * t) + 0.3 * np.sin(2 * np.pi * 1070 * t))
    write_float_wav("single.wav", rate, 0.4 * np.sin(2 * np.pi * 1000 * t))
    result = run(["close.wav"])
    check("(46.88 Hz per bin; tones closer than 140.6 Hz merge into one)" in result.stdout,
          "the peak list does not state its resolution")
    rows = peak_tables(result.stdout).get("", [])
    check(rows and rows[0][2], "the merged peak is not flagged: %s" % rows)
    check(rows and "band " in result.stdout and abs(rows[0][1] - 10 * math.log10(0.16 + 0.09)) < 1.5,
          "the merged peak's band level: %s, the tones' power together %.2f dBFS" % (
              rows, 10 * math.log10(0.16 + 0.09)))
    result = run(["single.wav"])
    check(not any(r[2] for r in peak_tables(result.stdout).get("", [])), "a single tone is flagged as merged")
    check_unwarned(result, "single.wav")
    # With a main lobe narrower than their distance, both are found.
    result = run(["close.wav", "--order", "13"])
    check_tones(result.stdout, [(1000, 20 * math.log10(0.4)), (1070, 20 * math.log10(0.3))], rate / 8192, "order 13")
    check_unwarned(result, "close.wav, order 13")


def check_affinity(work):
    """The default thread count is the processors the process may run on."""
    sox("-r", 48000, "-b", "16", "long.wav", "synth", 20, "sine", 440)
    allowed = sorted(os.sched_getaffinity(0))
    for cpus in ([allowed[0]], allowed[:2], allowed):
        result = subprocess.run([TOOL, "long.wav", "-o", "long.png"], capture_output=True, text=True,
                                preexec_fn=lambda: os.sched_setaffinity(0, cpus))
        expected = min(len(cpus), 64, (1 + (20 * 48000 - 1024) // 512 + 63) // 64)
        check(", %d thread%s\n" % (expected, "" if expected == 1 else "s") in result.stdout,
              "on %d processor(s): %s" % (len(cpus), [l for l in result.stdout.splitlines() if "thread" in l]))


# ---- the pictures, pixel by pixel --------------------------------------------

def read_png(path):
    """The pixels of an 8-bit RGB or RGBA PNG, rows x columns x 3."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path + " is not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "%s: depth %d colour type %d" % (path, depth, colour)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    bpp = 3 if colour == 2 else 4
    stride = width * bpp
    out = np.zeros((height, stride), np.int64)
    previous = np.zeros(stride, np.int64)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = np.frombuffer(raw, np.uint8, stride, y * (stride + 1) + 1).astype(np.int64)
        if kind == 0:
            row = line
        elif kind == 2:
            row = (line + previous) & 255
        else:
            row = np.zeros(stride, np.int64)
            for i in range(stride):
                a = row[i - bpp] if i >= bpp else 0
                b = previous[i]
                c = previous[i - bpp] if i >= bpp else 0
                if kind == 1:
                    p = a
                elif kind == 3:
                    p = (a + b) // 2
                else:
                    estimate = a + b - c
                    pa, pb, pc = abs(estimate - a), abs(estimate - b), abs(estimate - c)
                    p = a if pa <= pb and pa <= pc else b if pb <= pc else c
                row[i] = (line[i] + p) & 255
        out[y] = row
        previous = row
    return out.reshape(height, width, bpp)[:, :, :3]


# The spectrogram's colour map: matplotlib's inferno, its published table
# of 256 entries rounded to 8 bits, over the display codes 0..255.
def colour_of(code):
    import matplotlib
    return np.array([int(round(v * 255)) for v in matplotlib.colormaps["inferno"].colors[code][:3]])


def code_of(level, bottom, top):
    return int(np.clip(math.floor((level - bottom) * 255.0 / (top - bottom) + 0.5), 0, 255))


def check_png(work):
    """Decoded PNGs: the colour of a tone, of silence and of the colour bar
    in the spectrogram; the peak's dot and the curve's course in the
    spectrum."""
    rate, n = 16000, 1024
    level = -21.0
    x = np.concatenate([10 ** (level / 20) * np.cos(2 * np.pi * 2000 * np.arange(rate) / rate), np.zeros(rate)])
    write_float_wav("tone-then-silence.wav", rate, x)
    run(["tone-then-silence.wav", "-m", "spectrogram", "-o", "sg.png", "-q"])
    image = read_png("sg.png")
    check(image.shape == (620, 1200, 3), "sg.png is %s" % (image.shape,))
    left, top, width, height, bins = 90, 72, 990, 484, n // 2 + 1
    # Bin 128 (2 kHz) alone fills the row whose span of bins holds its centre.
    row = int((128 + 0.5) * height / bins)
    y = top + height - 1 - row
    for seconds in (0.25, 0.5, 0.75):
        pixel = image[y, left + int(seconds / 2.0 * width)]
        expected = colour_of(code_of(level, -120.0, 0.0))
        check(np.abs(pixel - expected).max() <= 1, "the tone at %.2f s shows %s, not %s" % (seconds, pixel, expected))
    for seconds in (1.25, 1.75):
        for r in (0, row, height - 1):
            pixel = image[top + height - 1 - r, left + int(seconds / 2.0 * width)]
            check(np.abs(pixel - colour_of(0)).max() <= 1, "silence at %.2f s row %d shows %s" % (seconds, r, pixel))
    # The colour bar: the top is 0 dBFS, the bottom -120.
    bar = left + width + 24 + 9
    for offset in (0, height // 3, height // 2, height - 1):
        code = int(math.floor(255.0 * (height - 1 - offset) / (height - 1) + 0.5))
        pixel = image[top + offset, bar]
        check(np.abs(pixel - colour_of(code)).max() <= 1, "colour bar at %d shows %s, not code %d" % (offset, pixel, code))

    # The spectrum: a tone over noise whose levels the CSV gives.
    rate = 48000
    rng = np.random.default_rng(9)
    x = 0.5 * np.sin(2 * np.pi * 6000 * np.arange(2 * rate) / rate) + 0.001 * rng.standard_normal(2 * rate)
    write_float_wav("tone-noise.wav", rate, x)
    result = run(["tone-noise.wav", "-o", "sp.png", "--csv", "sp.csv", "--peaks", "1"])
    frequencies, levels = read_spectrum_csv("sp.csv")
    image = read_png("sp.png")
    left, top, width, height = 90, 72, 1200 - 90 - 36, 620 - 72 - 64
    scale_top = math.ceil((levels.max() + 6) / 10) * 10
    scale_bottom = scale_top - 120
    peak = printed_peaks(result.stdout)[0]
    px = left + peak[0] / (rate / 2) * width
    py = top + height - (peak[1] - scale_bottom) / 120 * height
    dot = image[int(round(py)), int(round(px))]
    check(np.abs(dot - np.array([217, 51, 38])).max() <= 3, "the peak's dot at (%.0f, %.0f) shows %s" % (px, py, dot))
    stroke = np.array([26, 77, 153])
    missed = []
    for k in range(20, len(levels) - 20, 37):
        x_k = int(round(left + frequencies[k] / (rate / 2) * width))
        y_k = top + (scale_top - levels[k]) / 120 * height
        column = image[int(y_k) - 2:int(y_k) + 4, x_k]
        if np.abs(column - stroke).sum(axis=1).min() > 150:
            missed.append((k, round(y_k, 1)))
    check(not missed, "the curve misses bins (bin, row) %s" % missed)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


CHECKS = {
    "demo": check_demo, "tones": check_tones_table, "chirp": check_chirp, "speech": check_speech,
    "stereo24": check_stereo24, "welch": check_welch, "threads": check_threads, "bad_input": check_bad_input,
    "interrupted": check_interrupted, "antiphase": check_antiphase, "edges": check_edges,
    "nonfinite": check_nonfinite, "short": check_short, "truncated": check_truncated,
    "unknown_length": check_unknown_length, "close_tones": check_close_tones, "affinity": check_affinity,
    "png": check_png,
}


def parse_arguments(checks, add_arguments=None):
    """The command line of a check script: the check's name, --tool and
    --work, and what add_arguments(parser) adds."""
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=sorted(checks))
    parser.add_argument("--tool", required=True)
    parser.add_argument("--work", required=True)
    if add_arguments is not None:
        add_arguments(parser)
    return parser.parse_args()


def run_check(checks, args):
    """Runs the named check in a fresh work folder; the exit status."""
    global TOOL
    TOOL = os.path.abspath(args.tool)
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.chdir(work)
    checks[args.check](work)
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("%s: all checks passed" % args.check)
    return 0


def main():
    return run_check(CHECKS, parse_arguments(CHECKS))


if __name__ == "__main__":
    sys.exit(main())
