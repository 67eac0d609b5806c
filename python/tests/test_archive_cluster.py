"""zeb-archive on real clusters: a local Dask cluster, and dask-scheduler
with two dask-worker processes on 127.0.0.1, one of them killed with SIGKILL
part-way; the output the same, to the bit, as a run in one process. And the
memory a task needs does not grow with the file's length.

Natively only: Dask's processes under qemu-user would take minutes."""

import os
import shutil
import signal
import socket
import subprocess
import sys
import textwrap
import time

import numpy as np
import pytest
import xarray as xr

from halvozeb.archive import Parameters, run_archive
from archive_fixtures import archive, signal as noise, write

pytestmark = pytest.mark.skipif(bool(os.environ.get("HALVOZEB_EXPECT_LIBRARY")),
                                reason="Dask clusters run natively only")

RATE = 48000
PARAMS = Parameters(nperseg=1024)


def data_of(path):
    with xr.open_dataset(path) as ds:
        return {name: ds[name].values.copy() for name in ds.variables}


def assert_same_bits(a, b):
    assert a.keys() == b.keys()
    for name in a:
        if a[name].dtype == object:
            assert a[name].tolist() == b[name].tolist(), name
        else:
            assert a[name].dtype == b[name].dtype and a[name].tobytes() == b[name].tobytes(), name


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def dask_program(name):
    # Debian's scripts, run by this interpreter so that the workers import
    # the halvozeb under test.
    path = shutil.which(name) or os.path.join("/usr/bin", name)
    return [sys.executable, path]


@pytest.fixture
def recordings(tmp_path):
    files = archive(tmp_path / "in", [60 * i for i in range(14)] + [60 * 16], 60, rate=RATE)
    local = str(tmp_path / "local.nc")
    run_archive([str(tmp_path / "in")], local, PARAMS, workers=0, pictures=False, use_cache=False)
    return tmp_path / "in", data_of(local), len(files)


# Dask runs in child processes only: its client's threads would stay in the
# test process and change the timing of the tests after these.


def in_child(code, timeout=240):
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                            timeout=timeout)
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_local_cluster_gives_the_same_bits(recordings, tmp_path):
    directory, expected, _ = recordings
    out = str(tmp_path / "two.nc")
    result = subprocess.run([sys.executable, "-m", "halvozeb.archive", str(directory), "-o", out, "--workers", "2",
                             "--no-pictures"], capture_output=True, text=True, timeout=240)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("zeb-archive: 15 tasks computed (")
    assert_same_bits(data_of(out), expected)


class Processes:
    """The processes a test starts, ended by their ids at the end."""

    def __init__(self):
        self.started = []

    def start(self, command, **kw):
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)
        self.started.append(process)
        return process

    def end(self):
        for process in self.started:
            if process.poll() is None:
                process.terminate()
        for process in self.started:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


@pytest.fixture
def processes():
    p = Processes()
    yield p
    p.end()


def wait_for_workers(address, count, timeout=60):
    in_child("""
        from distributed import Client
        with Client(%r, timeout="30s") as client:
            client.wait_for_workers(%d, timeout=%d)
    """ % (address, count, timeout))


def test_dask_workers_one_killed_part_way(recordings, tmp_path, processes):
    directory, expected, count = recordings
    port = free_port()
    address = "tcp://127.0.0.1:%d" % port
    processes.start(dask_program("dask-scheduler") + ["--host", "127.0.0.1", "--port", str(port),
                                                      "--no-dashboard", "--idle-timeout", "300"])
    workers = [processes.start(dask_program("dask-worker") + [address, "--nthreads", "1", "--no-nanny",
                                                             "--host", "127.0.0.1", "--no-dashboard",
                                                             "--memory-limit", "0", "--death-timeout", "60"])
               for _ in range(2)]
    wait_for_workers(address, 2)
    out = str(tmp_path / "cluster.nc")
    run = processes.start([sys.executable, "-m", "halvozeb.archive", str(directory), "-o", out, "--scheduler",
                           address, "--no-pictures", "-q"])
    cache = out + ".cache"
    deadline = time.monotonic() + 120
    done = 0
    while time.monotonic() < deadline and run.poll() is None:
        done = sum(len(files) for _, _, files in os.walk(cache)) if os.path.isdir(cache) else 0
        if done >= 2:
            break
        time.sleep(0.02)
    assert run.poll() is None, "the run ended before a worker could be killed: " + run.stderr.read().decode()
    os.kill(workers[0].pid, signal.SIGKILL)
    killed_at = done
    assert run.wait(timeout=180) == 0, run.stderr.read().decode()
    assert workers[0].wait(timeout=10) == -signal.SIGKILL
    assert killed_at < count
    assert_same_bits(data_of(out), expected)


def peak_rss_kib(path, frames):
    script = textwrap.dedent("""
        import resource, sys
        from halvozeb import _core
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        r = _core._archive_stretch(sys.argv[1], 0, 0, int(sys.argv[2]), 0, 48000, 60 * 10**9, 1024, 512, True)
        print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before, r["frames"].sum())
    """)
    out = subprocess.run([sys.executable, "-c", script, path, str(frames)], capture_output=True, text=True,
                         check=True).stdout.split()
    return int(out[0]), int(out[1])


def test_memory_does_not_grow_with_the_file(tmp_path):
    short = write(tmp_path, 0, noise(60, RATE, 1), RATE, name="short.wav")
    long_samples = np.tile(noise(60, RATE, 2), 12)  # 12 minutes, 138 MB of float samples
    long = write(tmp_path, 0, long_samples, RATE, name="long.wav")
    del long_samples
    short_rss, short_frames = peak_rss_kib(short, 60 * RATE)
    long_rss, long_frames = peak_rss_kib(long, 720 * RATE)
    assert (short_frames, long_frames) == (60 * RATE, 720 * RATE)
    # The file is 138 MB; the stretch's sums for 12 intervals add about 2.5 MB.
    assert long_rss - short_rss < 8 * 1024, (short_rss, long_rss)


def test_an_unreachable_scheduler_is_reported(tmp_path):
    archive(tmp_path / "in", [0], [2], rate=8000)
    address = "tcp://127.0.0.1:%d" % free_port()  # nothing listens there
    out = str(tmp_path / "out.nc")
    said = in_child("""
        from halvozeb.archive import Parameters, run_archive
        from halvozeb.archive.discovery import ArchiveError
        try:
            run_archive([%r], %r, Parameters(), scheduler=%r, pictures=False, connect_timeout=2.0)
        except ArchiveError as error:
            print(error.usage, error)
    """ % (str(tmp_path / "in"), out, address))
    assert said.startswith("False cannot reach the scheduler at " + address)
    assert not os.path.exists(out)
