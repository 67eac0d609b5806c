"""zeb-archive's inputs: start times from names and manifests, overlaps,
damaged and truncated files among good ones, the exit statuses, an
unwritable output, a run interrupted and resumed from the cache."""

import os
import subprocess
import sys

import numpy as np
import pytest
import xarray as xr

from halvozeb.archive import Parameters, run_archive
from halvozeb.archive import discovery, engine
from halvozeb.archive.discovery import ArchiveError
from archive_fixtures import archive, signal, utc_ns, write

RATE = 8000
FAST = Parameters(hmd=False, nperseg=256)
# The 1 Hz spectrum's chirp transforms take minutes under emulation; there
# the runs below go without it (the caching and combining are the same code).
WITH_HMD = not os.environ.get("HALVOZEB_EXPECT_LIBRARY")


@pytest.mark.parametrize("name,expected", [
    ("20240101_120000.WAV", utc_ns(2024, 1, 1, 12)),
    ("AM01_20231231_235959.wav", utc_ns(2023, 12, 31, 23, 59, 59)),
    ("site-20240229-061500.flac", utc_ns(2024, 2, 29, 6, 15)),
    ("20240101_120000_250.wav", utc_ns(2024, 1, 1, 12) + 250 * 10**6),
    ("5678.240101120000.wav", utc_ns(2024, 1, 1, 12)),
    ("671088640.991231235900.wav", utc_ns(1999, 12, 31, 23, 59)),
    ("2024-01-01T12-00-00Z.wav", utc_ns(2024, 1, 1, 12)),
    ("deploy3_2024-03-05T01:02:03.5Z.wav", utc_ns(2024, 3, 5, 1, 2, 3) + 5 * 10**8),
    ("2024-01-01 12.00.00.wav", utc_ns(2024, 1, 1, 12)),
    ("20240101T120000Z.wav", utc_ns(2024, 1, 1, 12)),
    ("20240132_120000.wav", None),   # no 32nd of January
    ("take_7.wav", None),
    ("12345678.wav", None),
])
def test_built_in_name_patterns(name, expected):
    assert discovery.time_from_name(name) == expected


@pytest.mark.parametrize("pattern,name,expected", [
    ("rec_%Y%m%d-%H%M%S", "unit4_rec_20240501-083000.wav", utc_ns(2024, 5, 1, 8, 30)),
    ("%y%j%H%M", "B24032_0915.wav", None),           # the name does not fit the pattern
    ("%y%j_%H%M", "B24032_0915.wav", utc_ns(2024, 2, 1, 9, 15)),
    ("%d.%m.%Y %H-%M", "x 05.03.2024 10-20.wav", utc_ns(2024, 3, 5, 10, 20)),
])
def test_time_pattern(pattern, name, expected):
    assert discovery.time_from_name(name, pattern) == expected


def test_bad_time_pattern_is_refused():
    with pytest.raises(ArchiveError, match="%Q"):
        discovery.time_from_name("a.wav", "%Q")


def test_file_without_a_time_is_an_error_that_names_it(tmp_path):
    archive(tmp_path, [0], [2], rate=RATE)
    write(tmp_path, 0, signal(1, RATE, 3), RATE, name="field notes.wav")
    with pytest.raises(ArchiveError, match="field notes.wav: no start time in its name") as error:
        run_archive([str(tmp_path)], str(tmp_path / "out.nc"), FAST, workers=0)
    assert error.value.usage


def test_manifest_overrides_names_and_utc_offset(tmp_path):
    files = archive(tmp_path / "in", [0, 60], [60, 60], rate=RATE)
    first, second = sorted(files)
    (tmp_path / "m.csv").write_text("file,start,comment\n%s,2024-06-01T00:00:30Z,moved\n"
                                    % os.path.relpath(second, tmp_path))
    found = discovery.find_sources([str(tmp_path / "in"), str(tmp_path / "m.csv")])
    starts = {s.path: s.start_ns for s in found}
    assert starts[second] == utc_ns(2024, 6, 1, 0, 0, 30)
    assert starts[first] == files[first][0]
    shifted = discovery.find_sources([first], utc_offset_hours=2)
    assert shifted[0].start_ns == files[first][0] - 2 * 3600 * 10**9
    (tmp_path / "bad.csv").write_text("file,start\nx.wav,yesterday\n")
    with pytest.raises(ArchiveError, match="line 2"):
        discovery.read_manifest(str(tmp_path / "bad.csv"))


def test_list_file_of_paths(tmp_path):
    files = archive(tmp_path / "in", [0, 60, 120], [5, 5, 5], rate=RATE)
    chosen = sorted(files)[::2]
    (tmp_path / "list.txt").write_text("# the odd ones\n" + "\n".join(chosen) + "\n")
    assert [s.path for s in discovery.find_sources([str(tmp_path / "list.txt")])] == chosen


def test_overlaps_are_reported_and_not_counted_twice(tmp_path):
    archive(tmp_path / "in", [0, 50, 70], [60, 30, 10], rate=RATE)  # 50-60 twice, the third inside the second
    outcome = run_archive([str(tmp_path / "in")], str(tmp_path / "out.nc"), FAST, workers=0, pictures=False)
    ds = xr.open_dataset(tmp_path / "out.nc")
    np.testing.assert_allclose(ds.effort.values, [60, 20])
    reasons = [r for _, r in outcome.problems]
    assert any("overlaps 20240101_120000.wav by 10.000 s; its first 10.000 s are left out" in r for r in reasons)
    assert any("lies wholly inside 20240101_120050.wav" in r for r in reasons)
    assert outcome.status == 3 and ds.attrs["problem_count"] == 2
    assert ds.file_used.values.tolist() == [1, 1, 0]


def damaged_archive(directory):
    files = archive(directory, [0, 60, 120, 180], [60, 60, 60, 60], rate=RATE)
    paths = sorted(files)
    with open(paths[1], "r+b") as f:  # the header's first bytes destroyed
        f.write(b"JUNKJUNKJUNK")
    size = os.path.getsize(paths[2])
    with open(paths[2], "r+b") as f:  # cut at a third, its header still claiming the whole
        f.truncate(size // 3)
    import soundfile
    flac = os.path.join(str(directory), "20240101_120400.flac")  # cut too: found only when reading
    soundfile.write(flac, signal(60, RATE, 9), RATE, subtype="PCM_16")
    with open(flac, "r+b") as f:
        f.truncate(os.path.getsize(flac) // 3)
    return paths + [flac]


def test_damaged_and_truncated_files_among_good_ones(tmp_path):
    paths = damaged_archive(tmp_path / "in")
    outcome = run_archive([str(tmp_path / "in")], str(tmp_path / "out.nc"), FAST, workers=0, pictures=False)
    assert outcome.status == 3
    problems = dict(outcome.problems)
    assert problems[paths[1]].startswith("cannot be read: ")
    assert "shorter than its header says (premature EOF; its header gives 480000 frames, the file holds " \
        in problems[paths[2]]
    assert "ends early (premature EOF" in problems[paths[4]] and "16.384 s read of 60.000 s" in problems[paths[4]]
    ds = xr.open_dataset(tmp_path / "out.nc")
    effort = ds.effort.values
    assert effort[0] == 60 and effort[1] == 0 and effort[3] == 60
    assert 15 < effort[2] < 25 and 15 < effort[4] < 25  # the parts of the cut files that are there
    assert paths[1] in ds.attrs["problems"] and paths[1] not in ds.attrs["source_files"]


def cli(*args, **kw):
    return subprocess.run([sys.executable, "-m", "halvozeb.archive", *args], capture_output=True, text=True, **kw)


def test_exit_statuses_and_messages(tmp_path):
    archive(tmp_path / "good", [0, 60], [20, 20], rate=RATE)
    damaged_archive(tmp_path / "bad")
    out = str(tmp_path / "out.nc")
    ok = cli(str(tmp_path / "good"), "-o", out, "--workers", "0", "--nperseg", "256", "--no-hmd", "-q")
    assert ok.returncode == 0, ok.stderr
    assert os.path.exists(out) and os.path.exists(str(tmp_path / "out-ltsa.png"))
    bad = cli(str(tmp_path / "bad"), "-o", str(tmp_path / "b.nc"), "--workers", "0", "--no-hmd", "-q")
    assert bad.returncode == 3 and "finished with 3 problems" in bad.stderr and "premature EOF" in bad.stderr
    usage = cli(str(tmp_path / "good"), "-o", out, "--nperseg", "1000")
    assert usage.returncode == 2
    assert "--nperseg 1000: expected a power of two" in usage.stderr and "see zeb-archive --help" in usage.stderr
    assert cli(str(tmp_path / "good")).returncode == 2  # no -o
    assert cli(str(tmp_path / "nowhere"), "-o", out).returncode == 2
    assert cli("--version").stdout.startswith("zeb-archive ")
    both = cli(str(tmp_path / "good"), "-o", out, "--workers", "2", "--scheduler", "tcp://127.0.0.1:1")
    assert both.returncode == 2 and "exclude each other" in both.stderr


def test_unwritable_output_fails_before_any_work(tmp_path):
    archive(tmp_path / "in", [0], [5], rate=RATE)
    if os.geteuid() == 0:
        target = "/proc/zeb-archive-test.nc"      # not writable even by root
    else:
        locked = tmp_path / "locked"
        locked.mkdir(mode=0o500)
        target = str(locked / "out.nc")
    result = cli(str(tmp_path / "in"), "-o", target, "--workers", "0", "--no-hmd")
    assert result.returncode == 1 and "cannot write in" in result.stderr
    assert not os.path.exists(target) and not os.path.exists(target + ".cache")
    missing = cli(str(tmp_path / "in"), "-o", str(tmp_path / "no" / "out.nc"), "--workers", "0")
    assert missing.returncode == 1 and "does not exist" in missing.stderr
    assert cli(str(tmp_path / "in"), "-o", str(tmp_path), "--workers", "0").returncode == 1


def data_of(path):
    with xr.open_dataset(path) as ds:
        return {name: ds[name].values.copy() for name in ds.variables if name != "file_name"}


def assert_same_bits(a, b):
    assert a.keys() == b.keys()
    for name in a:
        assert a[name].dtype == b[name].dtype and a[name].tobytes() == b[name].tobytes(), name


class Interrupt(Exception):
    pass


def test_interrupted_run_resumes_from_the_cache(tmp_path, monkeypatch):
    archive(tmp_path / "in", [0, 60, 120, 180, 240, 300], 60, rate=RATE)
    params = Parameters(nperseg=512, hmd=WITH_HMD)  # natively every product goes through the cache
    out = str(tmp_path / "out.nc")
    original = engine.run_in_process

    def stop_after_three(stretches, p, on_result):
        def counting(index, result):
            on_result(index, result)
            if index == 2:
                raise KeyboardInterrupt
        original(stretches, p, counting)

    monkeypatch.setattr(engine, "run_in_process", stop_after_three)
    with pytest.raises(KeyboardInterrupt):
        run_archive([str(tmp_path / "in")], out, params, workers=0, pictures=False)
    assert not os.path.exists(out)  # nothing half-written
    monkeypatch.setattr(engine, "run_in_process", original)
    resumed = run_archive([str(tmp_path / "in")], out, params, workers=0, pictures=False)
    assert (resumed.cached, resumed.computed) == (3, 3)
    fresh = str(tmp_path / "fresh.nc")
    run_archive([str(tmp_path / "in")], fresh, params, workers=0, pictures=False, use_cache=False)
    assert_same_bits(data_of(out), data_of(fresh))
    # New files arrive: only they are computed.
    archive(tmp_path / "more", [360, 420], 60, rate=RATE, base=utc_ns(2024, 1, 1, 12))
    again = run_archive([str(tmp_path / "in"), str(tmp_path / "more")], out, params, workers=0, pictures=False)
    assert (again.cached, again.computed) == (6, 2)
    # A changed file is computed again.
    os.utime(sorted((tmp_path / "in").iterdir())[0], ns=(1, 1))
    assert run_archive([str(tmp_path / "in")], out, params, workers=0, pictures=False).computed == 1


def test_same_bits_whatever_the_completion_order_and_stretch(tmp_path, monkeypatch):
    archive(tmp_path / "in", [0, 45, 150], [45, 100, 200], rate=RATE)
    params = Parameters(nperseg=256, interval=20.0, hmd=WITH_HMD)
    out = str(tmp_path / "a.nc")
    run_archive([str(tmp_path / "in")], out, params, workers=0, pictures=False, use_cache=False)

    def reversed_order(stretches, p, on_result):
        for index in reversed(range(len(stretches))):
            on_result(index, engine.compute_stretch(stretches[index], p))

    monkeypatch.setattr(engine, "run_in_process", reversed_order)
    cut = Parameters(nperseg=256, interval=20.0, stretch=40.0, hmd=WITH_HMD)  # tasks of two intervals each
    run_archive([str(tmp_path / "in")], str(tmp_path / "b.nc"), cut, workers=0, pictures=False, use_cache=False)
    assert_same_bits(data_of(out), data_of(str(tmp_path / "b.nc")))


def test_progress_counts_files_and_hours(tmp_path):
    import io
    from halvozeb.archive.progress import Progress
    archive(tmp_path / "in", [0, 3600], [90, 30], rate=RATE)
    stream = io.StringIO()
    bar = Progress(0, 0, stream=stream, enabled=True, every=0.0)
    cut = Parameters(hmd=False, nperseg=256, stretch=60.0)  # the first file in two tasks
    run_archive([str(tmp_path / "in")], str(tmp_path / "out.nc"), cut, workers=0, pictures=False, progress=bar)
    lines = stream.getvalue().split("\r")
    assert "] 2/2 files, 0.0/0.0 h of audio" in lines[-1] and lines[-1].endswith("\n")
    assert bar.seconds == 120 and bar.files == 2
    assert any("0/2 files" in line for line in lines) and any("1/2 files" in line for line in lines)


def test_channel_choice_and_files_that_do_not_fit(tmp_path):
    import soundfile
    from scipy import signal as ss
    rng = np.random.default_rng(5)
    stereo = np.stack([0.01 * rng.standard_normal(60 * RATE), 0.3 * rng.standard_normal(60 * RATE)], axis=1)
    stereo = stereo.astype(np.float32)
    (tmp_path / "in").mkdir()
    soundfile.write(str(tmp_path / "in" / "20240101_120000.wav"), stereo, RATE, subtype="FLOAT")
    other = np.stack([signal(60, 2 * RATE, 6)] * 2, axis=1)  # another rate
    soundfile.write(str(tmp_path / "in" / "20240101_120100.wav"), other, 2 * RATE, subtype="FLOAT")
    params = Parameters(hmd=False, nperseg=256, channel=2)
    outcome = run_archive([str(tmp_path / "in")], str(tmp_path / "out.nc"), params, workers=0, pictures=False)
    ds = xr.open_dataset(tmp_path / "out.nc")
    window = ss.get_window("hann", 256, fftbins=False)
    _, p = ss.welch(stereo[:, 1].astype(np.float64), RATE, window=window, nperseg=256, detrend=False)
    assert np.abs(ds.psd.values[0] - 10 * np.log10(p)).max() < 0.01
    assert [r for _, r in outcome.problems] == ["is sampled at 16000 Hz, the archive at 8000 Hz; left out"]
    with pytest.raises(ArchiveError, match="no audio could be read.*has no channel 3"):
        run_archive([str(tmp_path / "in" / "20240101_120000.wav")], str(tmp_path / "third.nc"),
                    Parameters(hmd=False, channel=3), workers=0, pictures=False)


def test_samples_that_are_not_numbers_are_read_as_zero_and_reported(tmp_path):
    files = archive(tmp_path / "in", [0], [60], rate=RATE)
    (path, (start, x)), = files.items()
    spoilt = x.copy()
    spoilt[[1000, 30 * RATE]] = [np.nan, np.inf]
    write(tmp_path / "in", start, spoilt, RATE)
    outcome = run_archive([str(tmp_path / "in")], str(tmp_path / "out.nc"), FAST, workers=0, pictures=False)
    assert outcome.status == 3
    assert outcome.problems == [(path, "holds 2 samples that are not finite numbers (the first at 0.125000 s), "
                                       "read as 0")]
    clean = x.copy()
    clean[[1000, 30 * RATE]] = 0
    (tmp_path / "clean").mkdir()
    write(tmp_path / "clean", start, clean, RATE)
    run_archive([str(tmp_path / "clean")], str(tmp_path / "clean.nc"), FAST, workers=0, pictures=False)
    ds, zeroed = xr.open_dataset(tmp_path / "out.nc"), xr.open_dataset(tmp_path / "clean.nc")
    assert np.isfinite(ds.psd.values).all()
    np.testing.assert_array_equal(ds.psd.values, zeroed.psd.values)
