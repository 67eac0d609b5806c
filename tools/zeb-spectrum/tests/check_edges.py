#!/usr/bin/env python3
"""End-to-end checks of what a first user meets: the run script's standard
output, small pages, lengths that are estimates, digital silence, the
wording of the summary, the command line's conventions, the averages,
overlays and the averaged spectrum as .npy.

    check_edges.py CHECK --tool PATH --work DIR
"""
import json
import os
import pty
import re
import shutil
import stat
import subprocess
import sys

import numpy as np
import scipy.io.wavfile
import scipy.signal
from PIL import Image

import check_zeb_spectrum as base
from check_zeb_spectrum import check, run, sox

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..")
# The spectrum page's plot area: 90 px from the left, 72 from the top, 36
# from the right and 64 from the bottom.
SPECTRUM_LEFT, SPECTRUM_TOP, SPECTRUM_RIGHT, SPECTRUM_BOTTOM = 90, 72, 36, 64


def write_float_wav(path, rate, x):
    scipy.io.wavfile.write(path, rate, np.asarray(x, dtype=np.float32))


def pixels(path):
    return np.asarray(Image.open(path).convert("RGB")).astype(int)


def ink(image, threshold=600):
    """Where the page is not (near) white."""
    return image.sum(axis=2) < threshold


# ---- the run script ---------------------------------------------------------

def check_run_script(work):
    """scripts/run-spectrum -q --csv - x.wav: standard output carries the CSV
    alone, whatever the setup and the build print."""
    fake = os.path.join(work, "root")
    os.makedirs(os.path.join(fake, "scripts"))
    os.makedirs(os.path.join(fake, "build", "linux-x64"))
    os.makedirs(os.path.join(work, "bin"))
    shutil.copy(os.path.join(ROOT, "scripts", "run-spectrum"), os.path.join(fake, "scripts", "run-spectrum"))
    # A setup and a cmake that talk on standard output as ninja does.
    stubs = {os.path.join(fake, "scripts", "setup"): "echo 'setup: all packages present'\n",
             os.path.join(work, "bin", "cmake"): "echo '[1/2] Building CXX object main.cpp.o'\n"
                                                 "echo '[2/2] Linking CXX executable zeb-spectrum'\n"}
    for path, body in stubs.items():
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(path, 0o755)
    os.symlink(base.TOOL, os.path.join(fake, "build", "linux-x64", "zeb-spectrum"))
    sox("-r", 16000, "-b", 16, "x.wav", "synth", 1, "sine", 1000)
    env = dict(os.environ, PATH=os.path.join(work, "bin") + ":" + os.environ["PATH"])
    result = subprocess.run([os.path.join(fake, "scripts", "run-spectrum"), "-q", "--csv", "-", "-o", "x.png",
                             "x.wav"], capture_output=True, text=True, env=env)
    check(result.returncode == 0, "run-spectrum: exit %d: %s" % (result.returncode, result.stderr))
    run(["-q", "--csv", "want.csv", "-o", "want.png", "x.wav"])
    with open("want.csv") as f:
        want = f.read()
    check(result.stdout == want, "run-spectrum --csv -: standard output is not the CSV alone: %r" %
          result.stdout[:200])
    check("Linking CXX executable" in result.stderr and "setup: all packages present" in result.stderr,
          "run-spectrum: the build's lines are not on stderr: %r" % result.stderr)


# ---- small pages ------------------------------------------------------------

def check_small_pages(work):
    """At 480 x 300: a long title and subtitle stay inside the page, a
    two-channel spectrogram names its frequency axis once, and a 30-minute
    file's time axis has labels at round minutes."""
    sox("-r", 16000, "-b", 16, "two.wav", "synth", 4, "sine", 440, "sine", 3000)
    title = "A rather long title for a very small plot of a two-channel recording"
    for mode in ("spectrum", "spectrogram"):
        run(["-m", mode, "--width", "480", "--height", "300", "--title", title, "-o", "t.png", "-q", "two.wav"])
        image = ink(pixels("t.png"))
        heading = image[:58]
        columns = np.flatnonzero(heading.any(axis=0))
        check(len(columns) > 0 and columns[0] >= 4 and columns[-1] <= 480 - 5,
              "%s: the title and subtitle reach columns %s..%s of 480" % (
                  mode, columns[:1], columns[-1:]))
        # The ink is spread across the page (fitted, not dropped).
        check(len(columns) > 0 and columns[-1] - columns[0] > 300, "%s: the title spans %s" % (mode, columns))
    # The frequency axis's name: one, centred on both panels, not one per
    # panel overlapping its neighbour's.
    image = ink(pixels("t.png"))
    band = image[72:300 - 64, 28:48]
    rows = np.flatnonzero(band.any(axis=1))
    check(len(rows) > 0 and 50 < rows[-1] - rows[0] < 130,
          "two panels at 300 px: the frequency name spans rows %s..%s" % (rows[:1] + 72, rows[-1:] + 72))
    # 30 minutes: ticks every 10 minutes (the rest is the parts test's).
    sox("-r", 1000, "-b", 16, "long.wav", "synth", 1800, "sine", 100)
    result = run(["-m", "spectrogram", "--width", "480", "--height", "300", "-o", "long.png", "long.wav"])
    check("30:00" in result.stdout.splitlines()[0], "30-minute file: header %r" % result.stdout.splitlines()[:1])
    # The labels are glyphs; their ticks are 5 px marks below the plot area.
    image = ink(pixels("long.png"), 300)
    below = 300 - 64
    ticks = [x for x in range(90, 480 - 120 + 1) if image[below + 1:below + 5, x].all()]
    check(len(ticks) == 4, "30-minute file at 480 px: tick marks at %s, expected 4 (0:00 to 30:00)" % ticks)
    if len(ticks) == 4:
        steps = np.diff(ticks)
        check(steps.max() - steps.min() <= 1, "30-minute file: uneven ticks %s" % ticks)


# ---- lengths that are estimates ---------------------------------------------

def check_estimated_length(work):
    """An MP3's length is the decoder's estimate: a note says so, and no
    warning calls the file cut short."""
    sox("-r", 44100, "-b", 16, "t.wav", "synth", 3, "sine", 1000)
    subprocess.run(["sox", "-D", "t.wav", "t.mp3"], check=True)
    result = run(["-o", "t.png", "t.mp3"])
    check("warning" not in result.stderr and "data ends" not in result.stderr,
          "MP3: %r" % result.stderr)
    notes = [l for l in result.stderr.splitlines() if "note:" in l]
    check(any("estimate" in l and "MP3" in l and "all were analysed" in l for l in notes), "MP3: notes %s" % notes)
    check("(about " in result.stdout.splitlines()[0], "MP3: the header's length %r" % result.stdout.splitlines()[0])
    # A WAV cut short still warns.
    with open("t.wav", "rb") as f:
        data = f.read()
    with open("cut.wav", "wb") as f:
        f.write(data[:len(data) // 2])
    result = run(["-o", "cut.png", "cut.wav"])
    check("warning: the data ends after" in result.stderr, "a cut WAV: %r" % result.stderr)


# ---- digital silence --------------------------------------------------------

def check_silence(work):
    """All samples zero: a note says so and the scale is a full-scale sine's
    (0 dBFS at the top), in both modes; one sample that is not zero is no
    silence."""
    write_float_wav("zero.wav", 16000, np.zeros(16000))
    x = np.zeros(16000)
    x[8000] = 1e-6
    write_float_wav("almost.wav", 16000, x)
    result = run(["-o", "zero.png", "zero.wav"])
    base.check_warned(result, "all samples are zero", "silence")
    labels = re.findall(r"^ *(-?\d+\.\d) dBFS ", result.stdout, re.M)
    check(labels[:1] == ["0.0"] and labels[-1:] == ["-120.0"], "silence: chart from %s to %s" % (
        labels[:1], labels[-1:]))
    # In density the scale is the spectrogram's: from a full-scale sine's level.
    result = run(["--scale", "density", "-o", "zero-d.png", "zero.wav"])
    w = base.hann(1024)
    sine = 10 * np.log10(w.sum() ** 2 / (2 * 16000 * (w ** 2).sum()))
    labels = re.findall(r"^ *(-?\d+\.\d) dB/Hz", result.stdout, re.M)
    check(labels[:1] == ["%.1f" % (np.ceil(sine / 10) * 10)], "silence in density: chart from %s, a full-scale "
          "sine reads %.2f" % (labels[:1], sine))
    result = run(["-m", "spectrogram", "-o", "zero-sg.png", "zero.wav"])
    base.check_warned(result, "all samples are zero", "silence, spectrogram")
    result = run(["-o", "almost.png", "almost.wav"])
    check("all samples are zero" not in result.stderr, "one sample of 1e-6: %r" % result.stderr)


# ---- wording ----------------------------------------------------------------

def check_wording(work):
    """No -0.00 dBFS; one block said as one; the header gives the file's
    length and the part analysed; the progress bar ends at the file's
    length; the curve reaches --fmax."""
    rate, n = 48000, 1024
    t = np.arange(rate) / rate
    # A bin-centred tone a hair below full scale reads -0.0001 dBFS.
    write_float_wav("full.wav", rate, 0.99999 * np.sin(2 * np.pi * 1500 * t))
    result = run(["-o", "full.png", "full.wav"])
    rows = [l for l in result.stdout.splitlines() if re.match(r"^ +1 +\d", l)]
    check(rows and re.search(r" 0\.00 dBFS", rows[0]) and "-0.00" not in result.stdout,
          "a tone at -0.0001 dBFS: %r" % rows)
    # One block.
    write_float_wav("one.wav", rate, 0.5 * np.sin(2 * np.pi * 1000 * t[:1024]))
    result = run(["-m", "spectrogram", "-o", "one.png", "one.wav"])
    check("\n1 block of 21.3 ms\n" in result.stdout and "apart" not in result.stdout,
          "one block: %r" % [l for l in result.stdout.splitlines() if "block" in l])
    # --start and --duration: the file's length, then the part.
    write_float_wav("six.wav", 16000, 0.5 * np.sin(2 * np.pi * 1000 * np.arange(6 * 16000) / 16000))
    result = run(["--start", "2", "--duration", "2", "-o", "six.png", "six.wav"])
    lines = result.stdout.splitlines()
    check("6.00 s (96000 frames)" in lines[0], "--start 2 --duration 2: header %r" % lines[0])
    check("analysed from 2.000 s to 4.000 s (2.00 s)" in lines[1], "--start 2 --duration 2: %r" % lines[1])
    # The progress bar of a 30-minute file ends at 1800.0 s.
    sox("-r", 8000, "-b", 16, "long.wav", "synth", 1800, "sine", 300)
    for mode in ("spectrum", "spectrogram"):
        final = progress_lines(["-m", mode, "--threads", "1", "--order", "12", "--hop", "128", "-o", "long.png",
                                "--width", "480", "long.wav"])
        check(final and "1800.0 of 1800.0 s of audio" in final[-1],
              "%s: the progress bar ends %r" % (mode, final[-1:]))
        check(final and len([l for l in final if " 100% " in l]) == 1, "%s: the full bar drawn %d times" % (
            mode, len([l for l in final if " 100% " in l])))
    # The curve runs to the right edge at an --fmax between bins (46.875 Hz
    # apart): its fill reaches the plot's last columns.
    rng = np.random.default_rng(5)
    write_float_wav("noise.wav", rate, 0.1 * rng.standard_normal(rate))
    for fmax in ("1010", "1030"):
        run(["--fmax", fmax, "--top", "0", "--range", "120", "-o", "fmax.png", "-q", "noise.wav"])
        image = pixels("fmax.png")
        right = 1200 - SPECTRUM_RIGHT - 3
        column = image[SPECTRUM_TOP + 2:620 - SPECTRUM_BOTTOM - 2, right]
        # The fill is a light blue: blue above red by a clear margin.
        filled = (column[:, 2] - column[:, 0] > 25).sum()
        check(filled > 100, "--fmax %s: %d filled pixels in the last column" % (fmax, filled))


def progress_lines(args):
    """The progress bar's states when stderr is a terminal."""
    master, slave = pty.openpty()
    process = subprocess.Popen([base.TOOL] + args, stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    out = b""
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        out += data
    os.close(master)
    process.wait()
    check(process.returncode == 0, "%s: exit %d" % (args, process.returncode))
    text = out.decode(errors="replace").replace("\x1b[K", "")
    return [s.strip() for s in re.split(r"[\r\n]+", text) if "of audio" in s]


# ---- the command line -------------------------------------------------------

def check_command_line(work):
    """Combined short flags, k for kHz, -o - for standard output, -V, and a
    hint at -o where the input's folder cannot be written."""
    sox("-r", 22050, "-b", 16, "a.wav", "synth", 1, "sine", 440, "sine", 3000, "remix", "1v0.5,2v0.1")
    run(["-q", "-m", "spectrogram", "--csv", "want.csv", "-o", "want.png", "a.wav"])
    for args in (["-qm", "spectrogram"], ["-qmspectrogram"]):
        run(args + ["--csv", "got.csv", "-o", "got.png", "a.wav"])
        check(base.digest("got.csv") == base.digest("want.csv"), "%s differs from -q -m spectrogram" % args)
    result = run(["-qx", "a.wav"], expect=2)
    check("unknown option -x in -qx" in result.stderr, "-qx: %r" % result.stderr)
    result = run(["-mq", "a.wav"], expect=2)
    check("--mode q: expected spectrum or spectrogram" in result.stderr, "-mq: %r" % result.stderr)
    for k, hz in (("10k", "10000"), ("1.5k", "1500"), ("2K", "2000")):
        run(["-q", "--fmax", k, "--csv", "k.csv", "-o", "k.png", "a.wav"])
        run(["-q", "--fmax", hz, "--csv", "hz.csv", "-o", "hz.png", "a.wav"])
        check(base.digest("k.csv") == base.digest("hz.csv"), "--fmax %s differs from %s" % (k, hz))
    run(["-q", "--fmin", "1k", "--csv", "k.csv", "-o", "k.png", "a.wav"])
    frequencies, _ = base.read_spectrum_csv("k.csv")
    check(frequencies[0] >= 1000 and frequencies[0] < 1000 + 22050 / 1024, "--fmin 1k: from %g Hz" % frequencies[0])
    result = run(["--fmax", "10q", "a.wav"], expect=2)
    check("--fmax 10q: expected a frequency in Hz" in result.stderr, result.stderr)
    # -o -: the PNG on standard output, the summary on stderr.
    run(["-q", "-o", "file.png", "a.wav"])
    result = subprocess.run([base.TOOL, "-o", "-", "a.wav"], capture_output=True)
    check(result.returncode == 0, "-o -: exit %d %r" % (result.returncode, result.stderr))
    with open("file.png", "rb") as f:
        check(result.stdout == f.read(), "-o -: standard output is not the plot")
    check(b"wrote the plot to standard output" in result.stderr and b"strongest peaks" in result.stderr,
          "-o -: the summary is not on stderr: %r" % result.stderr[-200:])
    # Never a PNG onto a terminal.
    master, slave = pty.openpty()
    process = subprocess.run([base.TOOL, "-q", "-o", "-", "a.wav"], stdout=slave, stderr=subprocess.PIPE, text=True)
    os.close(slave)
    os.close(master)
    check(process.returncode == 2 and "standard output is a terminal" in process.stderr,
          "-o - onto a terminal: exit %d %r" % (process.returncode, process.stderr))
    result = run(["-o", "-", "--csv", "-", "a.wav"], expect=2)
    check("both name standard output" in result.stderr, "-o - --csv -: %r" % result.stderr)
    # -V: the library's tier, the window's figures, the time taken.
    plain = run(["-o", "v.png", "a.wav"])
    verbose = run(["-V", "-o", "v.png", "a.wav"])
    for text in (", bound tier", "window: coherent gain 0.49", "noise bandwidth 1.50", "times real time"):
        check(text in verbose.stdout and text not in plain.stdout, "-V: %r shown %s, without -V %s" % (
            text, text in verbose.stdout, text in plain.stdout))
    check(run(["-qV", "-o", "v.png", "a.wav"]).stdout == "", "-qV printed on stdout")
    # A folder one may not write to: the hint at -o.
    os.mkdir("locked")
    shutil.copy("a.wav", "locked/a.wav")
    os.chmod("locked", stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
    prefix = []
    if os.geteuid() == 0:
        # root writes anywhere: run as nobody, from a folder it may read.
        os.chmod(work, 0o755)
        prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    result = subprocess.run(prefix + [base.TOOL, "-q", "locked/a.wav"], capture_output=True, text=True)
    check(result.returncode == 2 and "locked/a-spectrum.png: cannot be written: Permission denied; name a plot "
          "elsewhere with -o FILE" in result.stderr, "a locked folder: exit %d %r" % (result.returncode,
                                                                                  result.stderr))
    result = subprocess.run(prefix + [base.TOOL, "-q", "-o", "locked/b.png", "locked/a.wav"], capture_output=True,
                            text=True)
    check(result.returncode == 2 and "with -o FILE" not in result.stderr,
          "-o into a locked folder: %r" % result.stderr)
    os.chmod("locked", 0o755)


# ---- averages ---------------------------------------------------------------

def periodograms(x, n, hop):
    """Each block's one-sided power in the tool's scale (a full-scale sine
    reads 1): scipy's 'spectrum' scaling doubled but at DC and Nyquist."""
    window = base.hann(n).astype(np.float32).astype(np.float64)
    _, _, p = scipy.signal.spectrogram(x, window=window, nperseg=n, noverlap=n - hop, detrend=False,
                                       scaling="spectrum", mode="psd")
    p = 2 * p
    p[[0, -1]] /= 2
    return p  # bins x blocks


def check_averages(work):
    """--average median against scipy.signal.welch(average='median'), max
    against the largest of scipy's periodograms, mean unchanged; odd and
    even block counts; the subtitle and summary say which."""
    rate, n = 16000, 512
    rng = np.random.default_rng(7)
    for seconds, what in ((1.0, "odd"), (1.016, "even")):
        count = int(seconds * rate)
        t = np.arange(count) / rate
        # Noise with bursts: the median ignores them, the max keeps them.
        x = 0.05 * rng.standard_normal(count) + 0.3 * np.sin(2 * np.pi * 1000 * t)
        x[4000:4400] += 0.8 * np.sin(2 * np.pi * 5000 * t[4000:4400])
        x = x.astype(np.float32).astype(np.float64)
        write_float_wav("n.wav", rate, x)
        blocks = 1 + (count - n) // (n // 2)
        window = base.hann(n).astype(np.float32).astype(np.float64)
        _, median = scipy.signal.welch(x, fs=rate, window=window, nperseg=n, noverlap=n // 2, detrend=False,
                                       scaling="spectrum", average="median")
        median = 2 * median
        median[[0, -1]] /= 2
        peak = periodograms(x, n, n // 2).max(axis=1)
        mean = periodograms(x, n, n // 2).mean(axis=1)
        for average, reference in (("median", median), ("max", peak), ("mean", mean)):
            result = run(["--order", "9", "--average", average, "--csv", "a.csv", "-o", "a.png", "n.wav"])
            _, levels = base.read_spectrum_csv("a.csv")
            # Within single precision's reach, as the Welch check: bins
            # within 60 dB of the loudest, to 0.02 dB (the median's bias
            # alone is 1.6 dB here, an even count's middle pair 0.1 dB).
            reference = 10 * np.log10(reference)
            strong = reference > reference.max() - 60
            error = np.abs(levels - reference)[strong].max()
            check(error < 0.02, "--average %s (%s, %d blocks): up to %.4f dB from scipy" % (
                average, what, blocks, error))
            words = {"median": "combined by their median", "max": "peak hold", "mean": "blocks averaged"}[average]
            check(words in result.stdout, "--average %s: summary %r" % (average, result.stdout[:300]))
        # The burst stands out in the max alone.
        bin5k = int(round(5000 / (rate / n)))
        check(10 * np.log10(peak[bin5k] / median[bin5k]) > 20, "%s: the fixture's burst is lost" % what)
    # A median that would keep more than 4 GB of block spectra is refused
    # before anything is read: 20 s at 48 kHz, order 18 and hop 16 is 23 GB.
    scipy.io.wavfile.write("ten.wav", 48000, np.zeros(20 * 48000, dtype=np.int16))
    result = run(["--average", "median", "--order", "18", "--hop", "16", "-o", "ten.png", "ten.wav"], expect=2)
    check("--average median keeps every block's spectrum" in result.stderr and "at most 4 GB" in result.stderr and
          not os.path.exists("ten.png"), "a median too large: %r" % result.stderr)
    run(["--average", "max", "--order", "18", "--hop", "16384", "-o", "ten.png", "-q", "ten.wav"])
    result = run(["-m", "spectrogram", "--average", "max", "n.wav"], expect=2)
    check("--average chooses how spectrum mode averages" in result.stderr, result.stderr)


# ---- overlays ---------------------------------------------------------------

def check_overlay(work):
    """--overlay: one plot, a curve in each colour with a legend naming the
    inputs, each input's own summary, no plot of its own."""
    sox("-r", 16000, "-b", 16, "low.wav", "synth", 1, "sine", 500)
    sox("-r", 44100, "-b", 16, "high.flac", "synth", 1, "sine", 5000)
    sox("-r", 16000, "-b", 16, "st.wav", "synth", 1, "sine", 300, "sine", 2000)
    result = run(["--overlay", "--fmax", "8000", "low.wav", "high.flac", "st.wav"])
    check(os.path.exists("low-overlay.png") and not os.path.exists("low-spectrum.png") and
          not os.path.exists("high-spectrum.png"), "--overlay: files %s" % sorted(os.listdir(".")))
    check("wrote low-overlay.png (4 curves)" in result.stdout, "--overlay: %r" % result.stdout[-200:])
    check(result.stdout.count("strongest peaks") >= 4, "--overlay: each input's peaks")
    image = pixels("low-overlay.png")
    area = image[SPECTRUM_TOP + 2:620 - SPECTRUM_BOTTOM - 2, SPECTRUM_LEFT + 2:1200 - SPECTRUM_RIGHT - 2]
    # The first four curve colours of the plot.
    colours = [(26, 77, 158), (214, 94, 0), (0, 140, 89), (153, 51, 153)]
    for colour in colours:
        near = (np.abs(area - np.array(colour)).sum(axis=2) < 40).sum()
        check(near > 200, "--overlay: colour %s covers %d pixels" % (colour, near))
    # The 5 kHz tone of the 44.1 kHz file lies at 5/8 of the axis.
    x = SPECTRUM_LEFT + 5000 / 8000 * (1200 - SPECTRUM_LEFT - SPECTRUM_RIGHT)
    column = image[SPECTRUM_TOP + 2:SPECTRUM_TOP + 150, int(x) - 3:int(x) + 4]
    check((np.abs(column - np.array(colours[1])).sum(axis=2) < 40).any(), "--overlay: no 5 kHz peak of high.flac")
    run(["--overlay", "-o", "both.svg", "-q", "low.wav", "high.flac"])
    check(os.path.getsize("both.svg") > 1000, "--overlay -o both.svg")
    # An input that fails leaves the others' plot, and the exit status 2.
    result = run(["--overlay", "-o", "some.png", "low.wav", "missing.wav", "high.flac"], expect=2)
    check("missing.wav: no such file" in result.stderr and "wrote some.png (2 curves)" in result.stdout,
          "--overlay with a missing input: %r %r" % (result.stderr, result.stdout[-100:]))
    # -o -: the overlay on standard output.
    piped = subprocess.run([base.TOOL, "--overlay", "-o", "-", "low.wav", "high.flac"], capture_output=True)
    run(["--overlay", "-o", "file.png", "-q", "low.wav", "high.flac"])
    with open("file.png", "rb") as f:
        check(piped.returncode == 0 and piped.stdout == f.read(), "--overlay -o -: standard output is not the plot")
    result = run(["--overlay", "-m", "spectrogram", "low.wav"], expect=2)
    check("--overlay draws averaged spectra" in result.stderr, result.stderr)


# ---- the averaged spectrum as .npy ------------------------------------------

def check_spectrum_npy(work):
    """--npy in spectrum mode: the CSV's levels as float32, (bins,) or
    (channels, bins), with axes beside."""
    sox("-r", 22050, "-b", 16, "m.wav", "synth", 2, "sine", 300)
    sox("-r", 22050, "-b", 16, "s.wav", "synth", 2, "sine", 300, "sine", 4000)
    for path, extra in (("m.wav", []), ("s.wav", ["--fmin", "1000", "--fmax", "6000", "--scale", "density"]),
                        ("m.wav", ["--average", "max"])):
        run(["--npy", "x.npy", "--csv", "x.csv", "-o", "x.png", "-q", path] + extra)
        data = np.loadtxt("x.csv", delimiter=",", skiprows=1, ndmin=2)
        levels = data[:, 1:].T
        matrix = np.load("x.npy")
        what = "%s %s" % (path, " ".join(extra))
        want = levels.shape if path == "s.wav" else (levels.shape[1],)
        check(matrix.dtype == np.float32 and matrix.shape == want, "%s: x.npy is %s %s, expected %s" % (
            what, matrix.dtype, matrix.shape, want))
        if matrix.shape == want:
            check(np.abs(matrix.reshape(levels.shape) - levels).max() <= 6e-5, what + ": x.npy differs from the CSV")
        with open("x.axes.json") as f:
            axes = json.load(f)
        check(axes["shape"] == list(want) and "time_s" not in axes and np.allclose(axes["frequency_hz"], data[:, 0],
                                                                                  atol=1e-4), what + ": axes")
        check(axes["average"] == ("max" if "max" in extra else "mean") and axes["blocks"] == 1 + (44100 - 1024) // 512,
              what + ": axes %s %s" % (axes.get("average"), axes.get("blocks")))


CHECKS = {
    "run_script": check_run_script, "small_pages": check_small_pages, "estimated_length": check_estimated_length,
    "silence": check_silence, "wording": check_wording, "command_line": check_command_line,
    "averages": check_averages, "overlay": check_overlay, "spectrum_npy": check_spectrum_npy,
}


def main():
    return base.run_check(CHECKS, base.parse_arguments(CHECKS))


if __name__ == "__main__":
    sys.exit(main())
