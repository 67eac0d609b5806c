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


def printed_peaks(stdout):
    """(Hz, dBFS) of the 'strongest peaks' table."""
    peaks = []
    lines = stdout.splitlines()
    if "strongest peaks:" not in lines:
        return peaks
    for line in lines[lines.index("strongest peaks:") + 1:]:
        parts = line.split()
        if len(parts) != 5 or parts[2] != "Hz" or parts[4] != "dBFS":
            break
        peaks.append((float(parts[1]), float(parts[3])))
    return peaks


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


def check_tones(stdout, tones, bin_hz, what, tolerance_db=0.1):
    """Each tone is among the printed peaks, within a bin and tolerance_db."""
    peaks = printed_peaks(stdout)
    for frequency, level in tones:
        near = [p for p in peaks if abs(p[0] - frequency) <= bin_hz]
        if check(near, "%s: no peak within a bin (%.2f Hz) of %g Hz; peaks %s" % (what, bin_hz, frequency, peaks)):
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
    result = run(["stereo.wav"])
    mix = 20 * math.log10(0.5)
    check_tones(result.stdout, [(left[0], left[1] + mix), (right[0], right[1] + mix)], bin_hz, "mix")
    check("Signed 24 bit PCM" in result.stdout, "the format is named")


def check_welch(work):
    """The averaged spectrum against scipy.signal.welch with the same window."""
    subprocess.run(["espeak-ng", "-w", "speech.wav", "Spectra of audio files, averaged block by block."], check=True)
    sox("-r", 44100, "-b", "24", "stereo.wav", "synth", 1.5, "sine", 700, "pinknoise", "remix", "1v0.3", "2v0.1")
    cases = [("speech.wav", 0, 10), ("speech.wav", 0, 8), ("stereo.wav", 0, 11), ("stereo.wav", 2, 9)]
    for path, channel, order in cases:
        n = 2 ** order
        args = ["--order", str(order), "--csv", "welch.csv", "-o", "welch.png", path]
        if channel:
            args += ["--channel", str(channel)]
        run(args + ["-q"])
        rate, x = read_wav(path, channel)
        f, pxx = scipy.signal.welch(x, fs=rate, window=hann(n), nperseg=n, noverlap=n // 2, detrend=False,
                                    scaling="spectrum")
        # welch's "spectrum" scaling gives the squared RMS of a tone (one
        # side doubled); a full-scale sine reads 0 dBFS here: 2 * pxx.
        reference = 10 * np.log10(np.maximum(2 * pxx[1:-1], 1e-30))
        frequencies, levels = read_spectrum_csv("welch.csv")
        check(np.allclose(frequencies, f, atol=1e-3), "%s order %d: frequencies" % (path, order))
        strong = reference > reference.max() - 60
        error = np.abs(levels[1:-1] - reference)[strong]
        check(error.max() < 0.02, "%s channel %d order %d: up to %.4f dB from scipy" % (path, channel, order,
                                                                                       error.max()))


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


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


CHECKS = {
    "demo": check_demo, "tones": check_tones_table, "chirp": check_chirp, "speech": check_speech,
    "stereo24": check_stereo24, "welch": check_welch, "threads": check_threads, "bad_input": check_bad_input,
    "interrupted": check_interrupted,
}


def main():
    global TOOL
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=sorted(CHECKS))
    parser.add_argument("--tool", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    TOOL = os.path.abspath(args.tool)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    os.chdir(args.work)
    CHECKS[args.check](args.work)
    if failures:
        print("%d passed, %d failed" % (0, len(failures)))
        return 1
    print("%s: all checks passed" % args.check)
    return 0


if __name__ == "__main__":
    sys.exit(main())
