"""halvozeb beside scipy.fft in one run: the display-spectrum chain over a
batch of frames, and single long complex transforms.

    python3 python/bench/bench_vs_scipy.py [--rounds 41] [--frames 1000] [--length 1024] [--order 16]

Each round times every case once, in an order that changes from round to
round; a row's figure is the median over the rounds. The ratio is
halvozeb's median over scipy's (below 1: halvozeb is faster). scipy.fft runs
pocketfft, which uses no BLAS: OPENBLAS_CORETYPE and the BLAS threads do not
affect it.
"""

import argparse
import platform
import random
import statistics
import time

import numpy as np
import scipy
import scipy.fft
import scipy.signal

import halvozeb as zeb


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[:3]


def processor():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def print_run_header(rounds, load_before, load_after):
    """What the figures below were measured on, so a table is read with its machine."""
    print("processor: %s" % processor())
    print("python %s, numpy %s, scipy %s, halvozeb %s (%s)" % (
        platform.python_version(), np.__version__, scipy.__version__, zeb.__version__,
        zeb.version().library_name))
    print("load average before: %s, after: %s" % (" ".join(load_before), " ".join(load_after)))
    print("rounds: %d; medians in ms; (max - min) / median in brackets" % rounds)


def chain_scipy(frames):
    window = scipy.signal.get_window("hann", frames.shape[-1], fftbins=False).astype(np.float32)
    return np.log10(np.abs(scipy.fft.rfft(frames * window, axis=-1)))


def chain_halvozeb(frames):
    window = zeb.hann_window(frames.shape[-1])
    return zeb.log10_(zeb.magnitude(zeb.rfft(frames * window)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=41)
    parser.add_argument("--frames", type=int, default=1000)
    parser.add_argument("--length", type=int, default=1024)
    parser.add_argument("--order", type=int, default=16)
    args = parser.parse_args()

    rng = np.random.default_rng(1)
    frames = rng.standard_normal((args.frames, args.length)).astype(np.float32)
    n = 1 << args.order
    signal = (rng.standard_normal(n) + 1j * rng.standard_normal(n)).astype(np.complex64)

    # The two chains compute the same spectrum (in dB/20).
    ours, theirs = chain_halvozeb(frames), chain_scipy(frames)
    chain_gap = float(np.max(np.abs(ours - theirs)))
    transform_gap = float(np.max(np.abs(zeb.fft(signal) - scipy.fft.fft(signal))) /
                          np.sqrt(np.mean(np.abs(scipy.fft.fft(signal)) ** 2)))

    windowed = frames * zeb.hann_window(args.length)
    bins = zeb.rfft(windowed)
    magnitudes = zeb.magnitude(bins)
    cases = {
        ("chain", "scipy"): lambda: chain_scipy(frames),
        ("chain", "halvozeb"): lambda: chain_halvozeb(frames),
        ("fft", "scipy"): lambda: scipy.fft.fft(signal),
        ("fft", "halvozeb"): lambda: zeb.fft(signal),
        # The chain's steps alone (numpy's abs and log10 beside the library's).
        ("rfft", "scipy"): lambda: scipy.fft.rfft(windowed, axis=-1),
        ("rfft", "halvozeb"): lambda: zeb.rfft(windowed),
        ("magnitude", "scipy"): lambda: np.abs(bins),
        ("magnitude", "halvozeb"): lambda: zeb.magnitude(bins),
        ("log10", "scipy"): lambda: np.log10(magnitudes),
        ("log10", "halvozeb"): lambda: zeb.log10(magnitudes),
    }
    for call in cases.values():  # tables, caches, first-touch pages
        call()
    times = {key: [] for key in cases}
    load_before = load_average()
    order = list(cases)
    for _ in range(args.rounds):
        random.shuffle(order)
        for key in order:
            started = time.perf_counter()
            cases[key]()
            times[key].append(time.perf_counter() - started)
    load_after = load_average()

    print_run_header(args.rounds, load_before, load_after)
    print()
    print("| case | scipy | halvozeb | halvozeb / scipy | goal |")
    print("|---|---|---|---|---|")
    labels = {"chain": "window, rfft, abs, log10 over %d x %d float32" % (args.frames, args.length),
              "fft": "one complex64 fft of 2^%d" % args.order,
              "rfft": "the chain's rfft alone", "magnitude": "its magnitude alone (numpy's abs)",
              "log10": "its log10 alone (numpy's log10)"}
    goals = {"chain": "<= 1", "fft": "<= 1"}
    for case in ("chain", "fft", "rfft", "magnitude", "log10"):
        cells = []
        medians = {}
        for library in ("scipy", "halvozeb"):
            samples = times[(case, library)]
            medians[library] = statistics.median(samples)
            spread = (max(samples) - min(samples)) / medians[library]
            cells.append("%.3f (%.0f %%)" % (medians[library] * 1e3, spread * 100))
        ratio = medians["halvozeb"] / medians["scipy"]
        goal = "%s: %s" % (goals[case], "met" if ratio <= 1 else "missed") if case in goals else ""
        print("| %s | %s | %s | %.2f | %s |" % (labels[case], cells[0], cells[1], ratio, goal))
    print()
    print("largest difference of the chains' log10 magnitudes: %.2g" % chain_gap)
    print("largest difference of the 2^%d transforms / their rms: %.2g" % (args.order, transform_gap))


if __name__ == "__main__":
    main()
