"""Tasks from the sources: each file's header read, files that cannot be
used listed as problems, overlaps cut from the later file, and each file cut
into stretches that end on interval edges (so that an interval's sum from
one file is always formed by one task, whatever the stretch length)."""

import dataclasses
import os
from typing import List, Tuple

from .. import _core
from .parameters import NS_PER_SECOND, Parameters


@dataclasses.dataclass(frozen=True)
class Stretch:
    path: str
    start_ns: int      # the file's frame 0
    begin: int         # frames [begin, end) of the file
    end: int
    sample_rate: int
    size: int
    mtime_ns: int

    @property
    def seconds(self) -> float:
        return (self.end - self.begin) / self.sample_rate


@dataclasses.dataclass
class FileEntry:
    path: str
    start_ns: int
    seconds: float = 0.0
    sample_rate: int = 0
    channels: int = 0
    format: str = ""
    used: bool = False


@dataclasses.dataclass
class Plan:
    stretches: List[Stretch]
    files: List[FileEntry]
    problems: List[Tuple[str, str]]
    sample_rate: int


def interval_of_frame(start_ns: int, rate: int, interval_ns: int, frame: int) -> int:
    return (start_ns * rate + frame * NS_PER_SECOND) // (interval_ns * rate)


def first_frame_of_interval(start_ns: int, rate: int, interval_ns: int, interval: int) -> int:
    return -((start_ns * rate - interval * interval_ns * rate) // NS_PER_SECOND)


def _probe(path):
    try:
        return _core._archive_probe(path), None
    except OSError as error:
        return None, error.strerror or str(error)


def plan_tasks(sources, params: Parameters) -> Plan:
    files, problems, usable = [], [], []
    for source in sources:
        entry = FileEntry(source.path, source.start_ns)
        files.append(entry)
        info, reason = _probe(source.path)
        if info is None:
            problems.append((source.path, "cannot be read: %s" % reason))
            continue
        entry.sample_rate, entry.channels, entry.format = info["sample_rate"], info["channels"], info["format"]
        entry.seconds = info["frames"] / info["sample_rate"]
        if params.channel > info["channels"]:
            problems.append((source.path, "has no channel %d (it has %d)" % (params.channel, info["channels"])))
            continue
        if info["truncation"]:
            problems.append((source.path, "is shorter than its header says (premature EOF; %s); the %.3f s "
                             "there are used" % (" ".join(info["truncation"].split()), entry.seconds)))
        if info["frames"] == 0:
            problems.append((source.path, "holds no audio"))
            continue
        usable.append((source, info, entry))
    if not usable:
        return Plan([], files, problems, 0)
    rates = [info["sample_rate"] for _, info, _ in usable]
    rate = max(set(rates), key=lambda r: (rates.count(r), -rates.index(r)))
    stretches = []
    covered_until = None  # ns, the end of the audio already taken
    covered_by = None
    per_stretch = max(1, int(round(params.stretch / params.interval)))
    interval_ns = params.interval_ns
    for source, info, entry in usable:
        if info["sample_rate"] != rate:
            problems.append((source.path, "is sampled at %d Hz, the archive at %d Hz; left out"
                             % (info["sample_rate"], rate)))
            continue
        frames = info["frames"]
        begin = 0
        end_ns = source.start_ns + frames * NS_PER_SECOND // rate
        if covered_until is not None and source.start_ns < covered_until:
            begin = min(frames, -((source.start_ns - covered_until) * rate // NS_PER_SECOND))
            overlap = (min(covered_until, end_ns) - source.start_ns) / NS_PER_SECOND
            if begin >= frames:
                problems.append((source.path, "lies wholly inside %s; left out" % os.path.basename(covered_by)))
                continue
            problems.append((source.path, "overlaps %s by %.3f s; its first %.3f s are left out"
                             % (os.path.basename(covered_by), overlap, begin / rate)))
        if covered_until is None or end_ns > covered_until:
            covered_until, covered_by = end_ns, source.path
        stat = os.stat(source.path)
        entry.used = True
        first = interval_of_frame(source.start_ns, rate, interval_ns, begin)
        at = begin
        while at < frames:
            first += per_stretch
            cut = min(frames, first_frame_of_interval(source.start_ns, rate, interval_ns, first))
            if cut > at:
                stretches.append(Stretch(source.path, source.start_ns, at, cut, rate, stat.st_size,
                                         stat.st_mtime_ns))
            at = max(at, cut)
    return Plan(stretches, files, problems, rate)
