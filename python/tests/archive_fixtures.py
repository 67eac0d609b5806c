"""Generated recordings for the archive tests: float WAV files (so that the
reference computations read exactly the samples the job reads) named by
their start times."""

import datetime as dt
import os

import numpy as np

EPOCH = dt.datetime(1970, 1, 1)


def utc_ns(year, month, day, hour=0, minute=0, second=0):
    return int((dt.datetime(year, month, day, hour, minute, second) - EPOCH).total_seconds()) * 10**9


def name_for(start_ns, suffix=".wav"):
    moment = EPOCH + dt.timedelta(seconds=start_ns // 10**9)
    millis = start_ns % 10**9 // 10**6
    return moment.strftime("%Y%m%d_%H%M%S") + ("_%03d" % millis if millis else "") + suffix


def signal(seconds, rate, seed, tone=None, level=0.05):
    rng = np.random.default_rng(seed)
    x = level * rng.standard_normal(int(round(seconds * rate)))
    if tone:
        x += 0.2 * np.sin(2 * np.pi * tone * np.arange(len(x)) / rate)
    return x.astype(np.float32)


def write(directory, start_ns, samples, rate, name=None):
    import soundfile
    path = os.path.join(str(directory), name or name_for(start_ns))
    soundfile.write(path, samples, rate, subtype="FLOAT")
    return path


def archive(directory, starts_seconds, seconds, rate=8000, base=None, tones=True):
    """Files starting at base + starts_seconds[i] s, each `seconds` long
    (a number or a list); returns {path: (start_ns, samples)}."""
    base = utc_ns(2024, 1, 1, 12) if base is None else base
    os.makedirs(str(directory), exist_ok=True)
    lengths = seconds if isinstance(seconds, (list, tuple)) else [seconds] * len(starts_seconds)
    files = {}
    for i, (offset, length) in enumerate(zip(starts_seconds, lengths)):
        start = base + int(round(offset * 10**9))
        x = signal(length, rate, seed=i + 1, tone=(500 + 250 * i) if tones else None)
        files[write(directory, start, x, rate)] = (start, x)
    return files
