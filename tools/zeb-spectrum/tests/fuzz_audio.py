#!/usr/bin/env python3
"""Damaged audio files through zeb-spectrum, for a fixed time.

Small valid files of every format libsndfile reads that sox can write are
damaged at random (bits flipped, bytes and header fields overwritten, the
file cut short or stretched, bytes inserted or dropped) and each is run
through the tool, normally a sanitizer build, in a directory of its own with
a time limit. A case passes when the tool exits with 0 (done) or 2 (bad
input), the sanitizers report nothing, it ends within the limit, and it
leaves nothing behind but the outputs it reported. Inputs that fail are kept
in the findings directory.

Every window runs at orders 16 and 18, standard input is read from memory
and through its temporary copy (TMPDIR is the case's directory, so a copy
left behind fails the case), and float files beyond full scale (+6 dBFS,
1e20, 1e38) are among the seeds.

    fuzz_audio.py --tool PATH --work DIR [--seconds 90] [--jobs N] [--seed S]
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import sys
import time

# What the tool's exit statuses mean in the counts: a damaged file is
# refused as bad input (exit 2), which is the expected outcome, not a fault.
EXIT_MEANINGS = {0: " (analysed)", 2: " (bad input, as expected)"}

# Extension, sox options: the formats and encodings the seeds cover.
SEEDS = [
    ("wav", ["-b", "16"]), ("wav", ["-b", "24"]), ("wav", ["-e", "floating-point", "-b", "32"]),
    ("wav", ["-b", "8"]), ("wav", ["-e", "u-law"]), ("wav", ["-e", "ima-adpcm"]), ("w64", ["-b", "16"]),
    ("flac", ["-b", "16"]), ("flac", ["-b", "24"]), ("aiff", ["-b", "16"]), ("aifc", ["-b", "16"]),
    ("ogg", []), ("mp3", []), ("au", ["-b", "16"]), ("voc", ["-b", "16"]), ("sph", ["-b", "16"]),
    ("sf", ["-b", "16"]), ("avr", ["-b", "16"]), ("paf", ["-b", "16"]), ("caf", ["-b", "16"]),
    ("mat", ["-b", "16"]), ("wve", []), ("htk", ["-b", "16"]), ("8svx", ["-b", "8"]),
]
# Runs of the tool, one picked per case.
ARGUMENTS = [
    [], ["-m", "spectrogram"], ["--order", "5", "--hop", "7"], ["--channel", "mix"], ["--channel", "2"],
    ["--csv", "out.csv"], ["-m", "spectrogram", "--csv", "out.csv", "--order", "6"], ["--order", "14"],
    ["--freq-scale", "log", "--window", "flattop", "--scale", "density", "-o", "out.svg"],
    ["-m", "spectrogram", "--freq-scale", "mel", "--npy", "out.npy", "--window", "kaiser:3", "-o", "out.pdf"],
    ["--start", "0.05", "--duration", "0.2", "--order", "8", "--scale", "density"],
    # Standard input, padded past the part read from memory: streamed, or
    # copied to a temporary file (--start) under a small bound.
    ["-"], ["-", "-m", "spectrogram", "--start", "0.01", "--stdin-limit", "2M"],
]
# Every window at the highest orders, where the peak search has the most
# bins to walk: each case has the same time limit as the others.
WINDOWS = ["hann", "hamming", "blackman", "blackman-harris", "flattop", "rect", "kaiser", "kaiser:30"]
ARGUMENTS += [["--window", window, "--order", str(order)] for window in WINDOWS for order in (16, 18)]
# Bytes after a standard-input case's data: past the first MiB, which is
# read from memory.
STDIN_PADDING = 1200000
SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:")


def float_wav(amplitude, frames=4000, rate=22050):
    """A 32-bit float WAV of a 440 Hz sine of the given amplitude, written
    by hand: sox clips at full scale."""
    import math
    samples = b"".join(struct.pack("<f", amplitude * math.sin(2 * math.pi * 440 * i / rate)) for i in range(frames))
    fmt = struct.pack("<HHIIHH", 3, 1, rate, rate * 4, 4, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(samples)) + samples
    return b"RIFF" + struct.pack("<I", len(body)) + body


def make_seeds(directory):
    # Samples beyond full scale: a little (+6 dBFS) and far (1e20, 1e38).
    seeds = [("wav", float_wav(amplitude)) for amplitude in (2.0, 1e20, 1e38)]
    for i, (extension, options) in enumerate(SEEDS):
        for channels, seconds in ((1, 0.25), (2, 0.15)):
            path = os.path.join(directory, "seed-%02d-%d.%s" % (i, channels, extension))
            made = subprocess.run(["sox", "-D", "-n", "-r", "22050", "-c", str(channels)] + options +
                                  [path, "synth", str(seconds), "sine", "440", "sine", "3000"],
                                  capture_output=True)
            if made.returncode == 0 and os.path.getsize(path) > 0:
                with open(path, "rb") as f:
                    seeds.append((extension, f.read()))
    return seeds


def damage(data, rng):
    """One to four damages, biased to the header, where the parsers are."""
    data = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        if not data:
            break
        head = min(len(data), 256)
        at = rng.randrange(head) if rng.random() < 0.6 else rng.randrange(len(data))
        kind = rng.randrange(7)
        if kind == 0:
            for _ in range(rng.randint(1, 16)):
                i = rng.randrange(len(data))
                data[i] ^= 1 << rng.randrange(8)
        elif kind == 1:
            data[at] = rng.choice([0x00, 0xFF, 0x7F, 0x80, 0x01])
        elif kind == 2 and at + 4 <= len(data):
            value = rng.choice([0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, rng.randrange(1 << 32)])
            data[at:at + 4] = struct.pack(rng.choice(["<I", ">I"]), value)
        elif kind == 3:
            data = data[:rng.randrange(len(data))]
        elif kind == 4:
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 64)))
        elif kind == 5:
            del data[at:at + rng.randint(1, 64)]
        else:
            data += bytes(rng.randrange(256) for _ in range(rng.randint(1, 4096)))
    return bytes(data)


def run_case(tool, work, findings, case, extension, data, arguments, limit):
    directory = os.path.join(work, "case-%d" % case)
    os.mkdir(directory)
    name = "in." + extension
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    env.setdefault("LSAN_OPTIONS", "suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                  "lsan.supp"))
    # A temporary copy of standard input left behind shows in the directory.
    env["TMPDIR"] = directory
    problem = None
    try:
        if arguments[:1] == ["-"]:
            result = subprocess.run([tool, "-q", "-o", "out.png"] + arguments, cwd=directory, env=env,
                                    input=data + bytes(STDIN_PADDING), capture_output=True, timeout=limit)
            result.stderr = result.stderr.decode("utf-8", "replace")
        else:
            result = subprocess.run([tool, name, "-q", "-o", "out.png"] + arguments, cwd=directory, env=env,
                                    capture_output=True, text=True, errors="replace", timeout=limit)
        if any(mark in result.stderr for mark in SANITIZER_MARKS):
            problem = "sanitizer: " + next(l for l in result.stderr.splitlines()
                                           if any(m in l for m in SANITIZER_MARKS))
        elif result.returncode not in (0, 2):
            problem = "exit %d: %s" % (result.returncode, result.stderr.strip()[-300:])
        else:
            expected = {name}
            if result.returncode == 0:
                # A later -o names the plot; --npy writes its axes beside it.
                plot = arguments[arguments.index("-o") + 1] if "-o" in arguments else "out.png"
                expected |= {plot} | ({"out.csv"} if "--csv" in arguments else set()) | (
                    {"out.npy", "out.axes.json"} if "--npy" in arguments else set())
            left = set(os.listdir(directory))
            if left != expected:
                problem = "exit %d left %s, expected %s" % (result.returncode, sorted(left), sorted(expected))
            # Decoders (libmpg123) may add lines of their own; the tool's
            # reason must be there.
            elif result.returncode == 2 and not any(l.startswith(("zeb-spectrum: in.", "zeb-spectrum: standard input"))
                                                    for l in result.stderr.splitlines()):
                problem = "exit 2 without the reason on stderr: %r" % result.stderr[-300:]
    except subprocess.TimeoutExpired:
        problem = "still running after %d s" % limit
        result = None
    if problem is not None:
        kept = os.path.join(findings, "case-%d.%s" % (case, extension))
        with open(kept, "wb") as f:
            f.write(data)
        problem = "%s (zeb-spectrum %s %s): %s" % (kept, name, " ".join(arguments), problem)
    shutil.rmtree(directory, ignore_errors=True)
    return extension, None if result is None else result.returncode, problem


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--seconds", type=float, default=90)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--limit", type=int, default=60, help="seconds a case may take")
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    seed = args.seed if args.seed is not None else int(time.time())
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    findings = os.path.join(args.work, "findings")
    os.mkdir(findings)
    seeds = make_seeds(args.work)
    formats = sorted({e for e, _ in seeds})
    print("fuzz-audio: %d seeds in %d formats (%s), seed %d, %d job(s), %g s"
          % (len(seeds), len(formats), " ".join(formats), seed, args.jobs, args.seconds))
    rng = random.Random(seed)
    started = time.monotonic()
    counts, problems, case = {}, [], 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        pending = set()
        while True:
            while len(pending) < 2 * args.jobs and time.monotonic() - started < args.seconds:
                extension, data = rng.choice(seeds)
                pending.add(pool.submit(run_case, tool, args.work, findings, case, extension, damage(data, rng),
                                        rng.choice(ARGUMENTS), args.limit))
                case += 1
            if not pending:
                break
            done, pending = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                extension, status, problem = future.result()
                key = (extension, "hang" if status is None else status)
                counts[key] = counts.get(key, 0) + 1
                if problem is not None:
                    problems.append(problem)
                    print("FAIL: " + problem)
    for extension in formats:
        line = ", ".join("exit %s%s: %d" % (status, EXIT_MEANINGS.get(status, ""), n)
                         for (e, status), n in sorted(counts.items(), key=str) if e == extension)
        print("  %-5s %s" % (extension, line))
    print("fuzz-audio: %d cases in %.0f s, %d failed" % (case, time.monotonic() - started, len(problems)))
    if not problems:
        shutil.rmtree(args.work, ignore_errors=True)
        return 0
    print("fuzz-audio: the failing inputs are in " + findings)
    return 1


if __name__ == "__main__":
    sys.exit(main())
