"""zeb-archive beside the plain baseline, in one run: an archive of 48 kHz
16-bit files made with sox (tones, sweeps, noises, silences, one gap), the
LTSA at 60 s intervals with nperseg 1024 (Hann, 50 % overlap).

    python3 python/bench/bench_archive.py [--files 100] [--minutes 10] [--dir build/archive-bench]
                                          [--workers 1,2,8] [--rounds 3] [--keep]

The baseline is such a script as is written today: a multiprocessing.Pool
of N processes, each file read whole with soundfile and scipy.signal.welch
run on each minute. zeb-archive runs as a user runs it (the command, with
--no-hmd --no-pictures --no-cache so that it computes what the baseline
computes, every round from scratch) on a LocalCluster of N workers (its
start counted), and on a running dask-scheduler with two dask-worker
processes. Every round times every case once, in an order that changes from
round to round; a figure is the median over the rounds. The files are read
from the page cache after the first round (the archive fits in memory).
Last, the peak memory of one task on a 10-minute and a 60-minute file, and
of the baseline's per-file work on the same files.
"""

import argparse
import multiprocessing
import os
import random
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time

import numpy as np

RATE = 48000
KINDS = [
    ["synth", "{s}", "pinknoise", "vol", "0.2", "synth", "{s}", "sine", "mix", "{f}"],
    ["synth", "{s}", "sine", "200-12000"],
    ["synth", "{s}", "whitenoise", "vol", "0.05"],
    ["synth", "{s}", "brownnoise", "vol", "0.3"],
    ["trim", "0", "{s}"],                                       # silence
    ["synth", "{s}", "sine", "{f}", "vol", "0.5"],
]


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def make_archive(directory, files, minutes, jobs):
    os.makedirs(directory, exist_ok=True)
    seconds = int(minutes * 60)
    commands = []
    slot = 0
    for i in range(files):
        if i == files // 2:
            slot += 3  # one gap of three files' length
        start = 1704067200 + slot * seconds  # 2024-01-01 00:00:00 UTC
        slot += 1
        name = time.strftime("%Y%m%d_%H%M%S.wav", time.gmtime(start))
        path = os.path.join(directory, name)
        if os.path.exists(path) and os.path.getsize(path) > seconds * RATE * 2:
            continue
        effect = [a.format(s=seconds, f=300 + 97 * i) for a in KINDS[i % len(KINDS)]]
        commands.append(["sox", "-n", "-r", str(RATE), "-b", "16", "-c", "1", path] + effect)
    running = []
    for command in commands:
        running.append(subprocess.Popen(command, stderr=subprocess.DEVNULL))
        if len(running) >= jobs:
            running.pop(0).wait()
    for process in running:
        process.wait()
    return sorted(os.path.join(directory, n) for n in os.listdir(directory) if n.endswith(".wav"))


def baseline_file(path):
    import soundfile
    import scipy.signal
    x, rate = soundfile.read(path, dtype="float32")
    minute = 60 * rate
    spectra = []
    for a in range(0, len(x) - minute + 1, minute):
        spectra.append(scipy.signal.welch(x[a:a + minute], rate, window="hann", nperseg=1024, noverlap=512)[1])
    return np.array(spectra)


def run_baseline(paths, workers):
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        return len(pool.map(baseline_file, paths, chunksize=1))


def run_archive(directory, out, extra):
    """The run's compute phase in seconds (the first task's submission to
    the last result), from the command's summary line."""
    command = [sys.executable, "-m", "halvozeb.archive", directory, "-o", out, "--no-hmd", "--no-pictures",
               "--no-cache"] + extra
    summary = subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True).stdout
    return float(re.search(r"h of audio in ([0-9.]+) s", summary).group(1))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_cluster(workers):
    port = free_port()
    address = "tcp://127.0.0.1:%d" % port
    program = lambda name: [sys.executable, shutil.which(name) or "/usr/bin/" + name]
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started = [subprocess.Popen(program("dask-scheduler") + ["--host", "127.0.0.1", "--port", str(port),
                                                             "--no-dashboard"], **quiet)]
    for _ in range(workers):
        started.append(subprocess.Popen(program("dask-worker") + [address, "--nthreads", "1", "--no-nanny",
                                                                 "--host", "127.0.0.1", "--no-dashboard",
                                                                 "--memory-limit", "0"], **quiet))
    from distributed import Client
    with Client(address, timeout="60s") as client:
        client.wait_for_workers(workers, timeout=60)
    return address, started


def peak_memory(path, baseline):
    frames = int(subprocess.run(["soxi", "-s", path], capture_output=True, text=True).stdout)
    if baseline:
        body = "sys.path.insert(0, %r); import bench_archive; bench_archive.baseline_file(sys.argv[1])" % (
            os.path.dirname(os.path.abspath(__file__)))
    else:
        body = ("from halvozeb import _core; _core._archive_stretch(sys.argv[1], 0, 0, %d, 0, 48000, "
                "60 * 10**9, 1024, 512, False)" % frames)
    script = "import resource, sys\n%s\nprint(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)" % body
    return int(subprocess.run([sys.executable, "-c", script, path], capture_output=True, text=True,
                              check=True).stdout) / 1024.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--files", type=int, default=100)
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--dir", default="build/archive-bench")
    parser.add_argument("--workers", default="1,2,8")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--keep", action="store_true", help="keep the generated files")
    args = parser.parse_args()
    counts = [int(n) for n in args.workers.split(",")]
    audio_dir = os.path.join(args.dir, "audio")
    began = time.monotonic()
    paths = make_archive(audio_dir, args.files, args.minutes, max(counts))
    print("archive: %d files of %g min (%.1f h of audio, %.1f GB), made in %.0f s"
          % (len(paths), args.minutes, len(paths) * args.minutes / 60,
             sum(os.path.getsize(p) for p in paths) / 1e9, time.monotonic() - began))
    hours = len(paths) * args.minutes / 60.0
    out = os.path.join(args.dir, "bench.nc")
    cases = {}
    for n in counts:
        cases["baseline, Pool(%d)" % n] = (lambda n=n: run_baseline(paths, n))
        cases["zeb-archive, LocalCluster(%d)" % n] = (lambda n=n: run_archive(audio_dir, out, ["--workers", str(n)]))
    cases["zeb-archive, in-process (--workers 0)"] = lambda: run_archive(audio_dir, out, ["--workers", "0"])
    address, cluster = start_cluster(2)
    cases["zeb-archive, dask-scheduler + 2 dask-worker"] = lambda: run_archive(audio_dir, out,
                                                                                ["--scheduler", address])
    times = {name: [] for name in cases}
    phases = {name: [] for name in cases}
    loads = []
    try:
        for round_ in range(args.rounds):
            order = list(cases)
            random.Random(round_).shuffle(order)
            for name in order:
                loads.append(load_average())
                t = time.perf_counter()
                phase = cases[name]()
                times[name].append(time.perf_counter() - t)
                if isinstance(phase, float):
                    phases[name].append(phase)
                print("  round %d  %-45s %7.2f s  (load %s)" % (round_ + 1, name, times[name][-1], loads[-1]),
                      flush=True)
    finally:
        for process in cluster:
            process.send_signal(signal.SIGTERM)
        for process in cluster:
            process.wait()
    print()
    print("processor: %s; CPUs this process may use: %d" % (
        next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?"),
        len(os.sched_getaffinity(0))))
    print("load average at the rounds' cases: first %s, last %s" % (loads[0], loads[-1]))
    print()
    print("| case | wall time (s) | h of audio / s | spread | compute phase (s) | h of audio / s |")
    print("|---|---|---|---|---|---|")
    medians, phase_medians = {}, {}
    for name, values in times.items():
        m = statistics.median(values)
        medians[name] = m
        phase = "| — | — |"
        if phases[name]:
            phase_medians[name] = statistics.median(phases[name])
            phase = "| %.2f | %.1f |" % (phase_medians[name], hours / phase_medians[name])
        print("| %s | %.2f | %.1f | %.0f %% %s" % (name, m, hours / m, 100 * (max(values) - min(values)) / m, phase))
    print()
    for n in counts:
        ours = "zeb-archive, LocalCluster(%d)" % n
        print("zeb-archive over the baseline on %d cores: %.1fx end to end, %.1fx in the compute phase" % (
            n, medians["baseline, Pool(%d)" % n] / medians[ours], medians["baseline, Pool(%d)" % n] / phase_medians[ours]))
    if 1 in counts and 8 in counts:
        one, eight = "zeb-archive, LocalCluster(1)", "zeb-archive, LocalCluster(8)"
        print("zeb-archive 8 workers over 1: %.1fx end to end, %.1fx in the compute phase; the baseline's: %.1fx" % (
            medians[one] / medians[eight], phase_medians[one] / phase_medians[eight],
            medians["baseline, Pool(1)"] / medians["baseline, Pool(8)"]))
    if 2 in counts:
        ext, local = "zeb-archive, dask-scheduler + 2 dask-worker", "zeb-archive, LocalCluster(2)"
        print("dask-worker cluster of 2 over LocalCluster(2): %.2f of its compute phase (%.2f of its wall time, "
              "which includes the local cluster's start)" % (phase_medians[ext] / phase_medians[local],
                                                             medians[ext] / medians[local]))
    long_path = os.path.join(args.dir, "sixty-minutes.wav")
    subprocess.run(["sox"] + paths[:6] + [long_path], check=True)
    print()
    print("| peak memory of one task (MB) | %g-min file | %g-min file |" % (args.minutes, 6 * args.minutes))
    print("|---|---|---|")
    for label, baseline in (("zeb-archive (a task's process)", False), ("baseline (a Pool process)", True)):
        print("| %s | %.0f | %.0f |" % (label, peak_memory(paths[0], baseline), peak_memory(long_path, baseline)))
    os.unlink(long_path)
    if not args.keep:
        shutil.rmtree(audio_dir)


if __name__ == "__main__":
    main()
