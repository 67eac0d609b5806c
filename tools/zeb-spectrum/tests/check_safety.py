#!/usr/bin/env python3
"""End-to-end checks that zeb-spectrum loses nothing and says when a result
needs a word: outputs compared by the files they resolve to, outputs of
several inputs worked out before any is written, {} in output names,
samples beyond full scale (a little, and far past what single precision
squares), standard input streamed or copied within a bound and never left
in TMPDIR, the reason of a write that fails on a full disk in every format,
a warning before an output of gigabytes, and the edges of reading (only
infinities, exactly 3 frames, the mix of 3 or more channels, exactly 8
channels, a hop of the FFT size).

    check_safety.py CHECK --tool PATH --work DIR --short-writes LIBRARY
"""
import os
import select
import shutil
import subprocess
import sys
import time
import types

import numpy as np
import scipy.io.wavfile

import check_zeb_spectrum as base
from check_zeb_spectrum import check, check_unwarned, check_warned, read_spectrum_csv, run, sox

ARGS = None


def write_float_wav(path, rate, x):
    scipy.io.wavfile.write(path, rate, np.asarray(x, dtype=np.float32))


def sine(amplitude, hz=1000.0, rate=48000, seconds=1.0):
    return amplitude * np.sin(2 * np.pi * hz * np.arange(int(rate * seconds)) / rate)


def listing(directory="."):
    return sorted(os.listdir(directory))


# ---- outputs --------------------------------------------------------------------

def check_outputs_resolved(work):
    """Two outputs of one input that name one file in different spellings
    are refused, and nothing is written or lost."""
    sox("-r", 8000, "-b", 16, "in.wav", "synth", 0.5, "sine", 440)
    os.mkdir("sub")
    absolute = os.path.join(work, "a.png")
    cases = [  # arguments, the file named twice
        (["-o", "a.png", "--csv", "./a.png"], "a.png"),
        (["-o", "a.png", "--csv", absolute], "a.png"),
        (["-o", "a.png", "--csv", "sub/../a.png"], "a.png"),
        (["-m", "spectrogram", "--npy", "b.npy", "--csv", "./b.npy"], "b.npy"),
        (["-m", "spectrogram", "--npy", "b.npy", "--csv", "b.axes.json"], "b.axes.json"),
    ]
    for arguments, name in cases:
        before = listing()
        result = run(arguments + ["in.wav"], expect=2)
        check(name in result.stderr and ("is also the plot's output" in result.stderr or
                                         "is named for two outputs" in result.stderr),
              "%s: %r" % (" ".join(arguments), result.stderr))
        check(listing() == before, "%s wrote %s" % (" ".join(arguments), sorted(set(listing()) - set(before))))

    # An existing plot reached through a link is the same file: refused, kept.
    run(["-o", "kept.png", "-q", "in.wav"])
    kept = base.digest("kept.png")
    os.symlink("kept.png", "soft.png")
    os.link("kept.png", "hard.png")
    for other in ("soft.png", "hard.png", os.path.join(work, "sub", "..", "soft.png")):
        result = run(["-o", "kept.png", "--csv", other, "in.wav"], expect=2)
        check("kept.png" in result.stderr or other in result.stderr, "%s: %r" % (other, result.stderr))
        check(base.digest("kept.png") == kept and os.path.islink("soft.png"),
              "a CSV through %s replaced the plot" % other)
    # The input through a link is still the input.
    os.symlink("in.wav", "link.wav")
    result = run(["-o", "link.png", "--csv", "link.wav", "in.wav"], expect=2)
    check("is the input file" in result.stderr, "the input through a link: %r" % result.stderr)


def check_colliding_inputs(work):
    """Inputs whose outputs would be one file stop the run before anything
    is read or written; {} is the file name without its directory."""
    sox("-r", 8000, "-b", 16, "a.wav", "synth", 0.5, "sine", 440)
    subprocess.run(["sox", "-D", "a.wav", "a.flac"], check=True)
    os.makedirs("d1")
    os.makedirs("d2")
    shutil.copy("a.wav", "d1/x.wav")
    shutil.copy("a.wav", "d2/x.wav")
    shutil.copy("a.wav", "b.wav")
    cases = [  # arguments, the output both would write, the inputs named
        (["a.wav", "a.flac"], "a-spectrum.png", ("a.wav", "a.flac")),
        (["-o", "{}.png", "a.wav", "a.flac"], "a.png", ("a.wav", "a.flac")),
        (["-o", "{}.png", "d1/x.wav", "d2/x.wav"], "x.png", ("d1/x.wav", "d2/x.wav")),
        (["-o", "{}.png", "--csv", "{}.csv", "b.wav", "d1/x.wav", "./d2/x.wav"], "x.png", ("d1/x.wav", "./d2/x.wav")),
        (["-m", "spectrogram", "--npy", "{}.npy", "-o", "{}.svg", "a.wav", "a.flac"], "a.svg", ("a.wav", "a.flac")),
    ]
    for arguments, output, inputs in cases:
        before = listing(), listing("d1"), listing("d2")
        result = subprocess.run([base.TOOL] + arguments, capture_output=True, text=True)
        what = " ".join(arguments)
        check(result.returncode == 2, "%s: exit %d" % (what, result.returncode))
        lines = result.stderr.splitlines()
        check(len(lines) == 1 and output in lines[0] and all(i in lines[0] for i in inputs),
              "%s: stderr %r should name %s and both of %s" % (what, result.stderr, output, inputs))
        check(result.stdout == "", "%s: an input was analysed: %r" % (what, result.stdout[:200]))
        check((listing(), listing("d1"), listing("d2")) == before, "%s wrote files" % what)

    # The pattern's own directory is kept, the input's dropped.
    os.mkdir("plots")
    run(["-q", "-o", "out-{}.png", "d1/x.wav"])
    check(os.path.exists("out-x.png"), "-o out-{}.png d1/x.wav: %s" % listing())
    run(["-q", "-o", "plots/{}.png", "--csv", "plots/{}.csv", "d1/x.wav", "b.wav"])
    check(listing("plots") == ["b.csv", "b.png", "x.csv", "x.png"], "plots/{}.png: %s" % listing("plots"))
    # Without -o the outputs stay beside their inputs, apart.
    run(["-q", "d1/x.wav", "d2/x.wav"])
    check(os.path.exists("d1/x-spectrum.png") and os.path.exists("d2/x-spectrum.png"), "beside the inputs")
    help_text = run(["--help"]).stdout
    check("file name without" in help_text and "directory" in help_text, "--help does not say what {} is")


# ---- samples beyond full scale ------------------------------------------------

def check_beyond_full_scale(work):
    """A float file beyond full scale is counted and warned about, and its
    numbers are right: +6 dBFS reads +6 dBFS, a sine of 1e20 reads 400 dB
    above the same sine at full scale, with no infinity or NaN anywhere."""
    rate = 48000
    unit = sine(1.0, rate=rate)
    write_float_wav("unit.wav", rate, unit)
    write_float_wav("clean.wav", rate, 0.5 * unit)
    check_unwarned(run(["clean.wav", "-o", "clean.png"]), "a sine at -6 dBFS")

    for amplitude in (2.0, 1e20, 1e30, 3e38):
        x = (amplitude * unit).astype(np.float32)
        write_float_wav("loud.wav", rate, x)
        over = np.flatnonzero(np.abs(x) > 1)
        loudest = 20 * np.log10(np.abs(x.astype(np.float64)).max())
        what = "a sine of amplitude %g" % amplitude
        result = run(["loud.wav", "--csv", "loud.csv", "-o", "loud.png"])
        check_warned(result, "%d samples beyond full scale (|x| > 1), the first at frame %d" % (len(over), over[0]),
                     what)
        check_warned(result, "the largest %+.1f dBFS" % loudest, what)
        for text in ("inf", "nan"):
            check(text not in result.stdout.lower(), "%s: %r in the summary" % (what, text))
        with open("loud.csv") as f:
            body = f.read().lower()
        check("inf" not in body and "nan" not in body, "%s: inf or nan in the CSV" % what)
        run(["unit.wav", "--csv", "unit.csv", "-q"])
        _, levels = read_spectrum_csv("loud.csv")
        _, reference = read_spectrum_csv("unit.csv")
        gain = 20 * np.log10(amplitude)
        strong = reference > reference.max() - 100
        error = np.abs(levels[strong] - reference[strong] - gain)
        check(error.max() < 0.01, "%s: levels %.4f dB from the full-scale sine's plus %.1f dB" % (what, error.max(),
                                                                                                  gain))
        check("%.2f dBFS" % (gain - 0.0) in result.stdout or "%.2f dBFS" % (gain + 0.0) in result.stdout,
              "%s: the peak is not listed at %+.2f dBFS: %r" % (what, gain, base.printed_peaks(result.stdout)))

        # The spectrogram, block by block, the same way.
        run(["loud.wav", "-m", "spectrogram", "--csv", "loud-sg.csv", "-o", "loud-sg.png", "-q"])
        run(["unit.wav", "-m", "spectrogram", "--csv", "unit-sg.csv", "-o", "unit-sg.png", "-q"])
        _, _, blocks = base.read_spectrogram_csv("loud-sg.csv")
        _, _, reference = base.read_spectrogram_csv("unit-sg.csv")
        check(np.isfinite(blocks).all(), "%s: spectrogram levels not finite" % what)
        # Within 60 dB of the top: below, the rounding of the samples
        # themselves to single precision shows.
        strong = reference > reference.max() - 60
        error = np.abs(blocks[strong] - reference[strong] - gain)
        check(error.max() < 0.01, "%s: spectrogram levels up to %.4f dB off" % (what, error.max()))

    # The plot of the loudest is drawn, not blank: its curve fills as much
    # of the plot as the full-scale sine's does.
    run(["unit.wav", "-o", "unit.png", "-q"])

    def filled(path):
        pixels = base.read_png(path)[72:-64, 90:-40].astype(int)
        return int(((pixels[:, :, 2] - pixels[:, :, 0]) > 20).sum())

    check(filled("loud.png") > 0.8 * filled("unit.png"),
          "the plot of 3e38 is blank: %d coloured pixels, the full-scale sine's %d" % (filled("loud.png"),
                                                                                       filled("unit.png")))

    # A burst at 1e20 in the middle: the blocks that hold it are scaled, the
    # quiet blocks around it, in the same groups, read exactly as without it.
    burst = 0.5 * unit
    burst[24000:24010] = 1e20
    write_float_wav("burst.wav", rate, burst)
    run(["burst.wav", "-m", "spectrogram", "--csv", "burst-sg.csv", "-o", "burst-sg.png", "-q"])
    run(["clean.wav", "-m", "spectrogram", "--csv", "clean-sg.csv", "-o", "clean-sg.png", "-q"])
    _, _, after = base.read_spectrogram_csv("burst-sg.csv")
    _, _, before = base.read_spectrogram_csv("clean-sg.csv")
    starts = np.arange(len(before)) * 512
    holds = (starts + 1024 > 24000) & (starts < 24010)
    check(np.isfinite(after).all() and (after[holds].max(axis=1) > 300).all(),
          "the burst's blocks: %s dBFS at most" % after[holds].max(axis=1))
    check((after[~holds] == before[~holds]).all(),
          "blocks beside a burst at 1e20 changed: %s" % np.flatnonzero((after != before).any(axis=1) & ~holds))

    # Clipped: samples at full scale, in runs of 3 or more, counted in 16-bit
    # (the largest codes, 32767 and -32768) and in float (exactly 1); a
    # full-scale sine that only touches its peaks is not clipped.
    # Five seconds of it, so that runs straddle the reads' boundaries.
    x = np.clip(1.5 * np.sin(2 * np.pi * 1001 * np.arange(5 * rate) / rate), -1, 1)
    pcm = np.clip(np.round(x * 32768), -32768, 32767).astype(np.int16)
    scipy.io.wavfile.write("clip16.wav", rate, pcm)
    write_float_wav("clipf.wav", rate, x)
    for name, at_full in (("clip16.wav", (pcm == 32767) | (pcm == -32768)), ("clipf.wav", np.abs(x) == 1.0)):
        edges = np.flatnonzero(np.diff(np.concatenate([[0], at_full.astype(int), [0]])))
        runs = [(a, b - a) for a, b in zip(edges[::2], edges[1::2]) if b - a >= 3]
        check_warned(run([name, "-o", "clip.png"]),
                     "%d samples at full scale in runs of 3 or more, as clipping leaves them, the first at frame %d"
                     % (sum(n for _, n in runs), runs[0][0]), name)
    scipy.io.wavfile.write("touch.wav", rate, np.round(32767 * np.sin(2 * np.pi * 1000 * np.arange(rate) / rate))
                           .astype(np.int16))
    check_unwarned(run(["touch.wav", "-o", "touch.png"]), "a full-scale 16-bit sine")

    # Samples beyond full scale in one channel of two, after a quiet start.
    left = 0.5 * unit
    right = 0.5 * unit
    right[30000:30010] = 4.0
    write_float_wav("two.wav", rate, np.stack([left, right], axis=1))
    check_warned(run(["two.wav", "-o", "two.png"]),
                 "10 samples of channel 2 beyond full scale (|x| > 1), the first at frame 30000", "two.wav")


# ---- standard input ---------------------------------------------------------

def piped(arguments, data, env=None, expect=0):
    result = subprocess.run([base.TOOL] + arguments, input=data, capture_output=True, env=env)
    if expect is not None and result.returncode != expect:
        raise SystemExit("zeb-spectrum %s: exit %d, expected %d\n%s" % (" ".join(arguments), result.returncode,
                                                                       expect, result.stderr.decode()))
    return result


def check_stdin(work):
    """A pipe longer than the copy's bound is read as it arrives where
    nothing seeks; a format read by seeking, or --start, is copied within the
    bound, or refused with the way to raise it; the copy is never left in
    TMPDIR."""
    os.mkdir("tmp")
    env = dict(os.environ, TMPDIR=os.path.join(work, "tmp"))
    # 30 s of noise and a tone, 16-bit at 44.1 kHz: over 1 MiB in any of
    # these formats (the noise keeps FLAC from shrinking it below).
    rate, seconds = 44100, 30
    rng = np.random.default_rng(3)
    t = np.arange(seconds * rate) / rate
    x = 0.3 * np.sin(2 * np.pi * 1500 * t) + 0.1 * rng.standard_normal(len(t))
    scipy.io.wavfile.write("long.wav", rate, np.round(x * 32767).astype(np.int16))
    for extension in ("aiff", "au", "flac"):
        subprocess.run(["sox", "-D", "long.wav", "long." + extension], check=True)
    # A stream as sox writes one to a pipe: its header gives no true length.
    stream = subprocess.run(["sox", "-D", "long.wav", "-t", "wav", "-"], capture_output=True, check=True).stdout
    for mode in (["-m", "spectrum"], ["-m", "spectrogram"]):
        run(mode + ["--csv", "file.csv", "-o", "file.png", "-q", "long.wav"])
        for name, data in (("a WAV stream", stream), ("long.aiff", open("long.aiff", "rb").read()),
                           ("long.au", open("long.au", "rb").read())):
            what = "%s, %s, under --stdin-limit 1M" % (name, mode[1])
            result = piped(mode + ["--stdin-limit", "1M", "--csv", "pipe.csv", "-o", "pipe.png", "-q", "-"], data,
                           env=env, expect=None)
            if check(result.returncode == 0, "%s: exit %d: %r" % (what, result.returncode, result.stderr)):
                if name != "long.au":  # au stores the samples as they are; others' headers differ
                    check(base.digest("pipe.csv") == base.digest("file.csv"), what + ": differs from the file's")
            check(listing("tmp") == [], what + ": left %s in TMPDIR" % listing("tmp"))

    # --duration on a stream stops the reading; a stream shorter than it
    # is said to be.
    result = piped(["--stdin-limit", "1M", "--duration", "10", "--csv", "pipe.csv", "-o", "pipe.png", "-"], stream,
                   env=env)
    run(["--duration", "10", "--csv", "file.csv", "-o", "file.png", "-q", "long.wav"])
    check(base.digest("pipe.csv") == base.digest("file.csv"), "--duration 10 of a stream differs from the file's")
    result = piped(["--stdin-limit", "1M", "--duration", "40", "-o", "pipe.png", "-"], stream, env=env)
    check_warned(types.SimpleNamespace(stdout=result.stdout.decode(), stderr=result.stderr.decode()),
                 "the data ends after %d of the %d frames asked for" % (seconds * rate, 40 * rate),
                 "--duration 40 of a 30 s stream")

    # FLAC is read by seeking, and so is any input with --start: copied, up
    # to the bound.
    flac = open("long.flac", "rb").read()
    for arguments, data in ((["-"], flac), (["--start", "1", "-"], stream)):
        what = " ".join(arguments)
        result = piped(["--stdin-limit", "1M", "-q", "-o", "x.png"] + arguments, data, env=env, expect=2)
        message = result.stderr.decode()
        check("standard input: holds more than 1 MiB" in message and "--stdin-limit" in message,
              "%s over the bound: %r" % (what, message))
        check(not os.path.exists("x.png") and listing("tmp") == [], "%s over the bound left files" % what)
        piped(["--stdin-limit", "64M", "-q", "-o", "x.png"] + arguments, data, env=env)
        check(os.path.exists("x.png") and listing("tmp") == [], "%s: copied, and the copy left in TMPDIR: %s" % (
            what, listing("tmp")))
        os.remove("x.png")
    # A file redirected to standard input is read in place, whatever the bound.
    with open("long.flac", "rb") as f:
        result = subprocess.run([base.TOOL, "--stdin-limit", "1M", "--start", "1", "--csv", "pipe.csv", "-o",
                                 "pipe.png", "-q", "-"], stdin=f, capture_output=True, text=True, env=env)
    check(result.returncode == 0, "long.flac redirected to standard input: %r" % result.stderr)
    run(["--start", "1", "--csv", "file.csv", "-o", "file.png", "-q", "long.flac"])
    check(base.digest("pipe.csv") == base.digest("file.csv"), "FLAC redirected to standard input differs")
    piped(["--start", "1", "--csv", "pipe.csv", "-o", "pipe.png", "-q", "-"], flac, env=env)
    check(base.digest("pipe.csv") == base.digest("file.csv"), "FLAC with --start through standard input differs")

    # The copy is gone from TMPDIR while the run still reads: a producer that
    # pauses keeps the tool waiting with the copy open.
    producer = subprocess.Popen(["sh", "-c", "cat long.flac; sleep 3"], stdout=subprocess.PIPE)
    tool = subprocess.Popen([base.TOOL, "-q", "-o", "slow.png", "-"], stdin=producer.stdout, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    producer.stdout.close()
    time.sleep(1.5)
    during = listing("tmp")
    tool.communicate(timeout=60)
    producer.wait()
    check(during == [] and listing("tmp") == [], "the copy of standard input shows in TMPDIR: %s" % during)
    check(tool.returncode == 0, "a paused producer: exit %d" % tool.returncode)

    # Not audio at all: said at once, from the first MiB, not after copying.
    zeros = subprocess.Popen(["head", "-c", "400000000", "/dev/zero"], stdout=subprocess.PIPE)
    started = time.monotonic()
    result = subprocess.run([base.TOOL, "-q", "-o", "z.png", "-"], stdin=zeros.stdout, capture_output=True,
                            text=True, env=env)
    zeros.stdout.close()
    zeros.kill()
    zeros.wait()
    check(result.returncode == 2 and "standard input: not an audio file" in result.stderr,
          "zeros on standard input: %r" % result.stderr)
    check(listing("tmp") == [], "zeros on standard input left %s" % listing("tmp"))
    check(time.monotonic() - started < 30, "zeros on standard input were read to their end first")


# ---- a full disk --------------------------------------------------------------

def check_full_disk(work):
    """Every output format, on a disk that is full, gives the system's
    reason; what was there stays, and no temporary file is left."""
    sox("-r", 8000, "-b", 16, "in.wav", "synth", 1, "sine", 440)
    env = dict(os.environ, LD_PRELOAD=ARGS.short_writes, ZEB_SHORT_WRITES="enospc:.tmp-",
               ASAN_OPTIONS="verify_asan_link_order=0")
    cases = [  # arguments, the output that fails
        (["-o", "out.png"], "out.png"),
        (["-o", "out.svg"], "out.svg"),
        (["-o", "out.pdf"], "out.pdf"),
        (["-m", "spectrogram", "-o", "out.png"], "out.png"),
        (["-m", "spectrogram", "-o", "out.svg"], "out.svg"),
        (["-m", "spectrogram", "-o", "out.pdf"], "out.pdf"),
        (["-o", "out.png", "--csv", "out.csv"], "out.png"),  # the plot is written first
        (["-m", "spectrogram", "-o", "out.png", "--npy", "out.npy"], "out.npy"),  # its header comes first
    ]
    for arguments, failing in cases:
        what = " ".join(arguments)
        # What a run without the full disk writes is there before.
        run(arguments + ["-q", "in.wav"])
        before = {name: base.digest(name) for name in listing()}
        result = subprocess.run([base.TOOL, "-q"] + arguments + ["in.wav"], capture_output=True, text=True,
                                env=env)
        check(result.returncode == 2, "%s on a full disk: exit %d" % (what, result.returncode))
        check("%s: cannot be written: No space left on device" % failing in result.stderr,
              "%s on a full disk: %r" % (what, result.stderr))
        check({name: base.digest(name) for name in listing()} == before,
              "%s on a full disk changed or left files: %s" % (what, sorted(set(listing()) - set(before))))
    # The CSV and the .npy, each the only output to fill the disk.
    for arguments, failing in ((["--csv", "out.csv"], "out.csv"),
                               (["-m", "spectrogram", "--npy", "out.npy"], "out.npy")):
        env_one = dict(env, ZEB_SHORT_WRITES="enospc:" + failing + ".tmp-")
        result = subprocess.run([base.TOOL, "-q", "-o", "fine.png"] + arguments + ["in.wav"], capture_output=True,
                                text=True, env=env_one)
        check(result.returncode == 2 and "%s: cannot be written: No space left on device" % failing in result.stderr,
              "%s alone on a full disk: %r" % (failing, result.stderr))
        check(not [n for n in listing() if ".tmp-" in n], "temporary files left: %s" % listing())


# ---- a warning before gigabytes -------------------------------------------------

def check_large_output(work):
    """--hop 1 says how large the CSV or .npy will be before writing it."""
    rate, seconds = 8000, 16
    sox("-r", rate, "-b", 16, "short.wav", "synth", seconds, "sine", 440)
    result = run(["-m", "spectrogram", "--hop", "64", "--csv", "fine.csv", "-o", "fine.png", "short.wav"])
    check_unwarned(result, "a spectrogram CSV of %d bytes" % os.path.getsize("fine.csv"))
    for option, name, order in (("--csv", "big.csv", 10), ("--npy", "big.npy", 14)):
        tool = subprocess.Popen([base.TOOL, "-m", "spectrogram", "--hop", "1", "--order", str(order), option, name,
                                 "-o", "big.png", "short.wav"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                text=True)
        # The warning comes before the analysis; without it the run is
        # stopped all the same, long before it fills the disk.
        ready, _, _ = select.select([tool.stderr], [], [], 30)
        line = tool.stderr.readline() if ready else ""
        tool.terminate()
        tool.communicate(timeout=60)
        n = 2 ** order
        blocks, bins = rate * seconds - n + 1, n // 2 + 1
        size = blocks * bins * (4 if option == "--npy" else 29) / 1e9
        check("warning: %s will take about" % name in line and " GB, from an input of 256.0 kB" in line and
              "%d blocks of %d bins" % (blocks, bins) in line, "%s with --hop 1: %r" % (option, line))
        if " about " in line:
            said = float(line.split(" about ")[1].split()[0])
            check(abs(said - size) < 0.1 * size, "%s: said %.2f GB, expected about %.2f" % (name, said, size))
        check(not [n for n in listing() if ".tmp-" in n or n.startswith("big")], "left %s" % listing())


# ---- the edges of reading ----------------------------------------------------

def check_reading_edges(work):
    """Infinities without NaN, exactly 3 frames, the mix of 3 and more
    channels, exactly 8 channels each on its own, a hop of the FFT size."""
    rate = 48000
    clean = sine(0.5, rate=rate)
    bad = clean.copy()
    bad[[12000, 36000]] = [np.inf, -np.inf]
    write_float_wav("inf.wav", rate, bad)
    result = run(["inf.wav", "--csv", "inf.csv"])
    check_warned(result, "2 samples not finite (NaN or infinity), the first at frame 12000", "infinities only")
    zeroed = bad.copy()
    zeroed[~np.isfinite(zeroed)] = 0
    write_float_wav("zeroed.wav", rate, zeroed)
    run(["zeroed.wav", "--csv", "zeroed.csv", "-q"])
    check(base.digest("inf.csv") == base.digest("zeroed.csv"), "infinities are not read as 0")

    # Exactly 3 frames: one block, the window over them; 2 are refused.
    write_float_wav("three.wav", rate, [0.5, 0.25, -0.5])
    result = run(["three.wav", "--csv", "three.csv"])
    check_warned(result, "3 frames, fewer than the FFT size 1024", "three frames")
    frequencies, levels = read_spectrum_csv("three.csv")
    x = np.array([0.5, 0.25, -0.5], np.float32).astype(np.float64)
    base.compare_with_welch(frequencies, levels, x, rate, 3, "three frames", nfft=1024)

    # The mix is the channels' mean: DC of 0.1, 0.2, ... reads their mean.
    for channels in (3, 5, 9):
        dc = 0.1 * np.arange(1, channels + 1)
        write_float_wav("dc.wav", 8000, np.tile(dc, (8000, 1)))
        arguments = ["dc.wav", "--csv", "dc.csv"] + (["--channel", "mix"] if channels < 9 else [])
        result = run(arguments)
        _, levels = read_spectrum_csv("dc.csv")
        mean = dc.mean()
        check(levels.ndim == 1, "%d channels mixed: %s columns" % (channels, levels.shape))
        check(abs(levels[0] - 20 * np.log10(mean)) < 0.005,
              "the mix of %d channels reads %.4f dBFS at DC, their mean %.4f dBFS" % (
                  channels, levels[0], 20 * np.log10(mean)))
        if channels == 9:
            check_warned(result, "9 channels, more than the 8 shown one by one: their mix is analysed", "9 channels")

    # Exactly 8 channels: each on its own, nothing said of a mix.
    tones = np.stack([sine(0.5, 500.0 * (c + 1), rate=16000) for c in range(8)], axis=1)
    write_float_wav("eight.wav", 16000, tones)
    result = run(["eight.wav", "--csv", "eight.csv"])
    with open("eight.csv") as f:
        header = f.readline().strip().split(",")
    check(header[1:] == ["level_dbfs_ch%d" % (c + 1) for c in range(8)], "8 channels: columns %s" % header)
    check("mix" not in result.stderr and "mix" not in "\n".join(base.summary_lines(result.stdout)),
          "8 channels said to be mixed: %r" % result.stderr)
    for c in range(8):
        check_peaks = base.printed_peaks(result.stdout, "channel %d" % (c + 1))
        check(check_peaks and abs(check_peaks[0][0] - 500.0 * (c + 1)) < 16000 / 1024,
              "channel %d of 8: peaks %s" % (c + 1, check_peaks))

    # A hop of the FFT size is accepted: blocks side by side.
    write_float_wav("hop.wav", 8000, sine(0.5, 440.0, rate=8000, seconds=2))
    result = run(["hop.wav", "--order", "10", "--hop", "1024", "-m", "spectrogram", "--csv", "hop.csv", "-q"])
    times, _, blocks = base.read_spectrogram_csv("hop.csv")
    check(len(blocks) == 16000 // 1024 and abs(times[1] - times[0] - 1024 / 8000) < 1e-4,
          "--hop 1024: %d blocks, %.5f s apart" % (len(blocks), times[1] - times[0] if len(times) > 1 else 0))
    result = subprocess.run([base.TOOL, "hop.wav", "--order", "10", "--hop", "1025"], capture_output=True, text=True)
    check(result.returncode == 2 and "--hop 1025 is out of range" in result.stderr, "--hop 1025: %r" % result.stderr)


CHECKS = {
    "outputs_resolved": check_outputs_resolved, "colliding_inputs": check_colliding_inputs,
    "beyond_full_scale": check_beyond_full_scale, "stdin": check_stdin, "full_disk": check_full_disk,
    "large_output": check_large_output, "reading_edges": check_reading_edges,
}


def main():
    global ARGS
    ARGS = base.parse_arguments(CHECKS, lambda parser: parser.add_argument(
        "--short-writes", required=True, help="the interposed write(2) for a full disk"))
    ARGS.short_writes = os.path.abspath(ARGS.short_writes)
    return base.run_check(CHECKS, ARGS)


if __name__ == "__main__":
    sys.exit(main())
