"""The archive's files and their start times: from a directory (searched
recursively), a list file (one path a line), or a CSV manifest (file, UTC
start); times from the names by built-in recorder patterns or a strftime
pattern of the user's."""

import calendar
import csv
import dataclasses
import datetime as dt
import os
import re
from typing import List, Optional

from .parameters import NS_PER_SECOND

AUDIO_EXTENSIONS = {".wav", ".flac", ".aif", ".aiff", ".aifc", ".w64", ".caf", ".au", ".snd", ".ogg", ".rf64"}


class ArchiveError(Exception):
    """A fault that stops the run before any output: in its input or options
    (usage, exit status 2), or otherwise (exit status 1)."""

    def __init__(self, message, usage=True):
        super().__init__(message)
        self.usage = usage


@dataclasses.dataclass(frozen=True)
class SourceFile:
    path: str        # absolute
    start_ns: int    # UTC, ns since 1970


# name pattern, its fields in order: (regex, strptime format of the joined groups)
BUILTIN_PATTERNS = [
    # ISO-like: 2024-01-01T12-00-00Z, 2024-01-01 12:00:00, 2024-01-01_12.00.00
    (r"(?<!\d)(\d{4})-(\d{2})-(\d{2})[T_ ](\d{2})[-:.](\d{2})[-:.](\d{2})(?:\.(\d{1,9}))?Z?(?!\d)",
     "%Y%m%d%H%M%S"),
    # compact ISO: 20240101T120000Z
    (r"(?<!\d)(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})(?:\.(\d{1,9}))?Z?(?!\d)", "%Y%m%d%H%M%S"),
    # recorders' 20240101_120000 (AudioMoth, Song Meter, many others), also with - between
    (r"(?<!\d)(\d{4})(\d{2})(\d{2})[_-](\d{2})(\d{2})(\d{2})(?:[._](\d{3}))?(?!\d)", "%Y%m%d%H%M%S"),
    # SoundTrap: 5678.240101120000.wav (unit serial, then yymmddHHMMSS)
    (r"^\d+\.(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})()\.", "%y%m%d%H%M%S"),
]

PATTERN_NAMES = "YYYYMMDD_HHMMSS, YYYY-MM-DDTHH-MM-SSZ, YYYYMMDDTHHMMSSZ, SERIAL.YYMMDDHHMMSS"

_STRFTIME_FIELDS = {"Y": r"\d{4}", "y": r"\d{2}", "m": r"\d{2}", "d": r"\d{2}", "H": r"\d{2}", "M": r"\d{2}",
                    "S": r"\d{2}", "j": r"\d{3}", "b": r"[A-Za-z]{3}", "f": r"\d{1,6}", "%": "%"}


def _to_ns(moment: dt.datetime, fraction: str = "") -> int:
    seconds = calendar.timegm(moment.utctimetuple())
    ns = int((fraction or "0").ljust(9, "0")[:9])
    return seconds * NS_PER_SECOND + ns


def pattern_regex(pattern: str) -> str:
    """The regular expression of a strftime pattern (%Y %y %m %d %H %M %S %j %b %f)."""
    out, i = [], 0
    while i < len(pattern):
        c = pattern[i]
        if c == "%" and i + 1 < len(pattern):
            code = pattern[i + 1]
            if code not in _STRFTIME_FIELDS:
                raise ArchiveError("--time-pattern %s: %%%s is not one of %%Y %%y %%m %%d %%H %%M %%S %%j %%b %%f"
                                   % (pattern, code))
            out.append(re.escape("%") if code == "%" else "(" + _STRFTIME_FIELDS[code] + ")")
            i += 2
        else:
            out.append(re.escape(c))
            i += 1
    return "".join(out)


def time_from_name(name: str, pattern: Optional[str] = None) -> Optional[int]:
    """Start of a file (ns since 1970, UTC) from its base name, or None."""
    if pattern is not None:
        match = re.search(pattern_regex(pattern), name)
        if not match:
            return None
        try:
            moment = dt.datetime.strptime(match.group(0), pattern)
        except ValueError:
            return None
        return _to_ns(moment.replace(microsecond=0), "%06d" % moment.microsecond if moment.microsecond else "")
    for regex, layout in BUILTIN_PATTERNS:
        match = re.search(regex, name)
        if not match:
            continue
        groups = match.groups()
        try:
            moment = dt.datetime.strptime("".join(groups[:6]), layout)
        except ValueError:
            continue
        return _to_ns(moment, groups[6] or "")
    return None


def parse_utc(text: str) -> int:
    """An ISO 8601 time; without a zone it is UTC."""
    value = text.strip().replace("Z", "+00:00").replace("z", "+00:00")
    fraction = ""
    match = re.search(r"\.(\d+)", value)
    if match:
        fraction = match.group(1)
        value = value[:match.start()] + value[match.end():]
    moment = dt.datetime.fromisoformat(value)
    if moment.tzinfo is not None:
        moment = moment.astimezone(dt.timezone.utc).replace(tzinfo=None)
    return _to_ns(moment, fraction)


def is_audio(name: str) -> bool:
    return os.path.splitext(name)[1].lower() in AUDIO_EXTENSIONS


def _walk(directory: str) -> List[str]:
    found = []
    for root, dirs, files in os.walk(directory):
        dirs.sort()
        found += [os.path.join(root, f) for f in sorted(files) if is_audio(f) and not f.startswith(".")]
    return found


def read_manifest(path: str) -> List[SourceFile]:
    """A CSV with a header naming the columns file and start (others ignored);
    relative paths are relative to the manifest."""
    base = os.path.dirname(os.path.abspath(path))
    sources = []
    with open(path, newline="") as f:
        reader = csv.DictReader(f)
        names = [n.strip().lower() for n in (reader.fieldnames or [])]
        if "file" not in names or "start" not in names:
            raise ArchiveError("%s: a manifest needs the columns file and start (found %s)"
                               % (path, ", ".join(names) or "none"))
        for line, row in enumerate(reader, start=2):
            row = {k.strip().lower(): (v or "") for k, v in row.items() if k}
            name = row["file"].strip()
            try:
                start = parse_utc(row["start"])
            except ValueError:
                raise ArchiveError("%s line %d: start %r is not an ISO 8601 time" % (path, line, row["start"]))
            sources.append(SourceFile(os.path.normpath(os.path.join(base, name)), start))
    return sources


def _looks_like_manifest(path: str) -> bool:
    if not path.lower().endswith(".csv"):
        return False
    with open(path, newline="") as f:
        header = f.readline().lower()
    return "file" in header and "start" in header


def find_sources(inputs: List[str], time_pattern: Optional[str] = None, utc_offset_hours: float = 0.0,
                 manifest: Optional[str] = None) -> List[SourceFile]:
    """Every input's files with their starts. Names are read as UTC unless
    utc_offset_hours says the recorder's clock ran ahead of UTC by that much.
    A manifest's times win over names."""
    paths: List[str] = []
    manifest_sources: List[SourceFile] = []
    for item in inputs:
        if os.path.isdir(item):
            paths += _walk(item)
        elif os.path.isfile(item) and _looks_like_manifest(item):
            manifest_sources += read_manifest(item)
        elif os.path.isfile(item) and not is_audio(item):
            base = os.path.dirname(os.path.abspath(item))
            with open(item) as f:
                paths += [os.path.join(base, ln.strip()) for ln in f if ln.strip() and not ln.startswith("#")]
        elif os.path.isfile(item):
            paths.append(item)
        else:
            raise ArchiveError("%s: no such file or directory" % item)
    if manifest:
        manifest_sources += read_manifest(manifest)
    known = {s.path: s for s in manifest_sources}
    offset_ns = int(round(utc_offset_hours * 3600 * NS_PER_SECOND))
    sources = list(manifest_sources)
    for path in paths:
        path = os.path.normpath(os.path.abspath(path))
        if path in known:
            continue
        start = time_from_name(os.path.basename(path), time_pattern)
        if start is None:
            how = ("--time-pattern %s" % time_pattern) if time_pattern else ("the patterns " + PATTERN_NAMES)
            raise ArchiveError("%s: no start time in its name (by %s); give --time-pattern or a manifest"
                               % (path, how))
        sources.append(SourceFile(path, start - offset_ns))
        known[path] = sources[-1]
    if not sources:
        raise ArchiveError("no audio files in %s" % ", ".join(inputs))
    sources.sort(key=lambda s: (s.start_ns, s.path))
    return sources
