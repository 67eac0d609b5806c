"""scipy's own code with and without halvozeb.scipy_fft, in one run:
scipy.signal.spectrogram of an hour of 48 kHz float32 audio (nperseg 1024)
and scipy.fft.rfft of 1000 x 1024 float32 frames, each with workers=1 and
workers=4.

    python3 python/bench/bench_scipy_backend.py [--rounds 7] [--seconds 3600]

The spectrogram's rounds run first, then the rfft's; each round times every
case of its row once, in an order that changes from round to round; a
figure is the median over the rounds. The ratio is the time
with the backend over the time without (below 1: faster with it).
"""

import argparse
import random
import statistics
import time

import numpy as np
import scipy
import scipy.fft
import scipy.signal

import halvozeb
import halvozeb.scipy_fft
from bench_vs_scipy import load_average, print_run_header


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--seconds", type=float, default=3600.0)
    args = parser.parse_args()

    rng = np.random.default_rng(1)
    rate = 48000
    audio = rng.standard_normal(int(args.seconds * rate), dtype=np.float32)
    frames = rng.standard_normal((1000, 1024), dtype=np.float32)

    def spectrogram(workers):
        with scipy.fft.set_workers(workers):
            return scipy.signal.spectrogram(audio, fs=rate, nperseg=1024)[2]

    def rfft(workers):
        return scipy.fft.rfft(frames, workers=workers)

    def on_backend(call):
        def run(workers):
            with scipy.fft.set_backend(halvozeb.scipy_fft):
                return call(workers)
        return run

    rows = [("spectrogram of %g s at 48 kHz, nperseg 1024" % args.seconds, spectrogram),
            ("rfft of 1000 x 1024 float32", rfft)]
    cases = {}
    for label, call in rows:
        for workers in (1, 4):
            cases[(label, workers, "scipy")] = (call, workers)
            cases[(label, workers, "halvozeb")] = (on_backend(call), workers)

    gaps = {}
    for label, call in rows:  # warm-up, and the two agree
        plain, ours = call(1), on_backend(call)(1)
        gaps[label] = float(np.max(np.abs(ours - plain)) / np.sqrt(np.mean(np.abs(plain) ** 2)))
        del plain, ours
    times = {key: [] for key in cases}
    load_before = load_average()
    # One row after the other: the spectrogram's gigabytes of fresh pages
    # would otherwise slow whichever threaded call comes after them. Within a
    # row the cases are interleaved.
    for label, _ in rows:
        order = [key for key in cases if key[0] == label]
        for _ in range(args.rounds):
            random.shuffle(order)
            for key in order:
                call, workers = cases[key]
                started = time.perf_counter()
                result = call(workers)
                times[key].append(time.perf_counter() - started)
                del result
    load_after = load_average()

    print_run_header(args.rounds, load_before, load_after)
    print()
    print("| case | workers | scipy | with halvozeb.scipy_fft | with / without | goal |")
    print("|---|---|---|---|---|---|")
    for label, _ in rows:
        for workers in (1, 4):
            cells, medians = [], {}
            for side in ("scipy", "halvozeb"):
                samples = times[(label, workers, side)]
                medians[side] = statistics.median(samples)
                cells.append("%.1f (%.0f %%)" % (medians[side] * 1e3,
                                                 (max(samples) - min(samples)) / medians[side] * 100))
            ratio = medians["halvozeb"] / medians["scipy"]
            print("| %s | %d | %s | %s | %.2f | < 1: %s |" % (label, workers, cells[0], cells[1], ratio,
                                                             "met" if ratio < 1 else "missed"))
    print()
    for label, gap in gaps.items():
        print("largest difference with and without the backend, %s: %.2g of the rms" % (label, gap))


if __name__ == "__main__":
    main()
