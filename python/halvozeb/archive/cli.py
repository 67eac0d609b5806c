"""zeb-archive's command line."""

import argparse
import math
import sys

from .discovery import ArchiveError
from .parameters import Parameters
from .run import EXIT_FAILED, EXIT_USAGE, run_archive
from .version import VERSION

PROGRAM = "zeb-archive"

DESCRIPTION = """\
Long-term spectra of a recording archive, computed with HalvoZEB: the LTSA (mean PSD per interval),
hybrid millidecade bands, percentile spectra, broadband and third-octave levels and the seconds of audio
behind each interval, written to one NetCDF file with two pictures beside it (OUT-ltsa.png,
OUT-percentiles.png). INPUT is a directory (searched for audio files), a file, a text file listing
files (one a line) or a CSV manifest with the columns file and start (UTC, ISO 8601). Without a
manifest each file's start comes from its name: YYYYMMDD_HHMMSS, YYYY-MM-DDTHH-MM-SSZ,
YYYYMMDDTHHMMSSZ, SERIAL.YYMMDDHHMMSS, or --time-pattern."""

EPILOG = """\
Finished tasks are kept in OUT.nc.cache/ beside the output: a rerun (after an interruption, or with
new files) computes only what is missing. Exit status: 0 done, 3 done with problems (files that could
not be read, ended early, overlap or hold samples that are not numbers; listed on stderr and in the
output's problems attribute), 2 bad options or input, 1 a failure that left no output (it cannot be
written, no audio could be read). See zeb-archive(1)."""


class Parser(argparse.ArgumentParser):
    def error(self, message):
        sys.stderr.write("%s: %s (see %s --help)\n" % (PROGRAM, message, PROGRAM))
        sys.exit(EXIT_USAGE)


def _number(option, lo=None, hi=None, what="a number", above=False):
    def take(text):
        try:
            value = float(text)
        except ValueError:
            value = math.nan
        if not math.isfinite(value) or (lo is not None and (value <= lo if above else value < lo)) or \
                (hi is not None and value > hi):
            raise argparse.ArgumentTypeError("%s %s: expected %s" % (option, text, what))
        return value
    return take


def _whole(option, lo, hi, what, power_of_two=False):
    def take(text):
        try:
            value = int(text)
        except ValueError:
            value = None
        if value is None or value < lo or value > hi or (power_of_two and value & (value - 1)):
            raise argparse.ArgumentTypeError("%s %s: expected %s" % (option, text, what))
        return value
    return take


def _band(text):
    try:
        lo, hi = (float(v) for v in text.split(":"))
    except ValueError:
        lo = hi = math.nan
    if not (math.isfinite(lo) and math.isfinite(hi) and 0 <= lo < hi):
        raise argparse.ArgumentTypeError("--broadband %s: expected LO:HI in Hz with 0 <= LO < HI" % text)
    return lo, hi


def _percentiles(text):
    try:
        values = tuple(float(v) for v in text.split(","))
    except ValueError:
        values = ()
    if not values or not all(0 <= v <= 100 for v in values):
        raise argparse.ArgumentTypeError("--percentiles %s: expected numbers from 0 to 100, comma-separated" % text)
    return values


def parser():
    p = Parser(prog=PROGRAM, usage="%(prog)s [OPTIONS] INPUT... -o OUT.nc", description=DESCRIPTION, epilog=EPILOG,
               formatter_class=argparse.RawDescriptionHelpFormatter, allow_abbrev=False)
    p.add_argument("inputs", nargs="+", metavar="INPUT", help=argparse.SUPPRESS)
    p.add_argument("-o", "--output", metavar="OUT.nc", required=True, help="the NetCDF file to write")
    p.add_argument("--interval", metavar="SECONDS", type=_number("--interval", 0, 86400, "seconds from above 0 to 86400", True),
                   default=60.0, help="LTSA interval (default 60); intervals start at multiples of it since 1970")
    p.add_argument("--nperseg", metavar="N", type=_whole("--nperseg", 4, 1 << 20, "a power of two from 4 to 1048576", True),
                   default=1024, help="Welch block length, a power of two (default 1024)")
    p.add_argument("--overlap", metavar="FRACTION", type=_number("--overlap", 0, 0.95, "a fraction from 0 to 0.95"),
                   default=0.5, help="share of a block overlapping the next (default 0.5)")
    p.add_argument("--channel", metavar="N", type=_whole("--channel", 1, 1024, "a channel from 1"), default=1,
                   help="channel to analyse, from 1 (default 1)")
    p.add_argument("--no-hmd", dest="hmd", action="store_false",
                   help="leave out the 1 Hz spectrum and its hybrid millidecade bands (third octaves then come "
                        "from the Welch spectrum)")
    p.add_argument("--broadband", metavar="LO:HI", type=_band, help="broadband level's band in Hz (default 0 to fs/2)")
    p.add_argument("--percentiles", metavar="LIST", type=_percentiles, default=Parameters.percentiles,
                   help="percentile spectra (default 1,5,10,50,90,95,99; the mean is always given)")
    p.add_argument("--sensitivity", metavar="DB", type=_number("--sensitivity", -400, 400, "dB re 1 V/uPa"),
                   help="sensor sensitivity in dB re 1 V/uPa (e.g. -170): levels in dB re 1 uPa")
    p.add_argument("--sensitivity-table", metavar="CSV",
                   help="sensitivity per frequency: rows of frequency (Hz) and dB re 1 V/uPa, interpolated in dB; "
                        "in place of --sensitivity")
    p.add_argument("--gain", metavar="DB", type=_number("--gain", -200, 200, "a gain in dB"), default=0.0,
                   help="gain before the converter, dB (default 0)")
    p.add_argument("--vfs", metavar="VOLTS", type=_number("--vfs", 0, 1e6, "volts above 0", True), default=1.0,
                   help="the converter's full-scale peak voltage (default 1)")
    p.add_argument("--time-pattern", metavar="PATTERN",
                   help="start time in the names by strftime codes, e.g. 'rec_%%Y%%m%%d-%%H%%M%%S'")
    p.add_argument("--utc-offset", metavar="HOURS", type=_number("--utc-offset", -24, 24, "hours from -24 to 24"),
                   default=0.0, help="the names' clock is UTC plus HOURS (default 0)")
    p.add_argument("--manifest", metavar="CSV", help="CSV with the columns file and start (UTC), overriding names")
    p.add_argument("--workers", metavar="N", type=_whole("--workers", 0, 4096, "a number of workers from 0"),
                   help="local Dask worker processes (default: the CPUs this process may use; 0 computes here)")
    p.add_argument("--scheduler", metavar="tcp://HOST:PORT", help="run on an existing Dask cluster instead")
    p.add_argument("--stretch", metavar="SECONDS", type=_number("--stretch", 0, 1e7, "seconds above 0", True),
                   default=3600.0, help="longest audio per task; longer files are cut at interval edges "
                                        "(default 3600)")
    p.add_argument("--no-cache", dest="cache", action="store_false", help="neither read nor write OUT.nc.cache/")
    p.add_argument("--no-pictures", dest="pictures", action="store_false", help="write the NetCDF file only")
    p.add_argument("-q", "--quiet", action="store_true", help="print nothing but errors and problems; no progress bar")
    p.add_argument("--version", action="version", version="%s %s" % (PROGRAM, VERSION))
    return p


def main(argv=None):
    args = parser().parse_args(argv)
    if args.scheduler and args.workers is not None:
        return _usage("--workers and --scheduler exclude each other")
    if args.scheduler and not args.scheduler.startswith(("tcp://", "tls://", "inproc://", "ucx://")):
        return _usage("--scheduler %s: expected an address like tcp://127.0.0.1:8786" % args.scheduler)
    if args.broadband and args.broadband[0] >= args.broadband[1]:
        return _usage("--broadband: LO must lie below HI")
    table = None
    if args.sensitivity_table:
        if args.sensitivity is not None:
            return _usage("--sensitivity and --sensitivity-table exclude each other")
        table, error = read_sensitivity_table(args.sensitivity_table)
        if error:
            return _usage("--sensitivity-table %s: %s" % (args.sensitivity_table, error))
    params = Parameters(interval=args.interval, nperseg=args.nperseg, overlap=args.overlap, channel=args.channel,
                        hmd=args.hmd, stretch=args.stretch, sensitivity=args.sensitivity, gain=args.gain,
                        vfs=args.vfs, broadband=args.broadband, percentiles=args.percentiles,
                        sensitivity_table=table)
    from .progress import Progress
    try:
        outcome = run_archive(args.inputs, args.output, params, workers=args.workers, scheduler=args.scheduler,
                              time_pattern=args.time_pattern, utc_offset_hours=args.utc_offset,
                              manifest=args.manifest, pictures=args.pictures, use_cache=args.cache,
                              progress=Progress(0, 0, enabled=False) if args.quiet else None)
    except ArchiveError as error:
        sys.stderr.write("%s: %s\n" % (PROGRAM, error))
        return EXIT_USAGE if error.usage else EXIT_FAILED
    except KeyboardInterrupt:
        sys.stderr.write("\n%s: interrupted; finished tasks are kept in %s.cache/\n" % (PROGRAM, args.output))
        return 130
    for path, reason in outcome.problems:
        sys.stderr.write("%s: %s: %s\n" % (PROGRAM, path, reason))
    if not args.quiet:
        rate = ""
        if outcome.computed and outcome.compute_time > 0:
            hours = outcome.computed_seconds / 3600.0
            rate = " (%.2f h of audio in %.2f s, %.1f h/s)" % (hours, outcome.compute_time,
                                                              hours / outcome.compute_time)
        sys.stdout.write("%s: %d tasks computed%s, %d from the cache; wrote %s%s\n" % (
            PROGRAM, outcome.computed, rate, outcome.cached, args.output,
            "".join(", " + p for p in outcome.pictures)))
    if outcome.problems:
        sys.stderr.write("%s: finished with %d problem%s\n" % (PROGRAM, len(outcome.problems),
                                                               "" if len(outcome.problems) == 1 else "s"))
    return outcome.status


def read_sensitivity_table(path):
    """((frequency, dB), ...) in rising frequency from a CSV (a header row is
    skipped), or (None, what is wrong)."""
    import csv
    rows = []
    try:
        with open(path, newline="") as f:
            for line, row in enumerate(csv.reader(f), start=1):
                if not row or row[0].strip().startswith("#"):
                    continue
                try:
                    frequency, level = float(row[0]), float(row[1])
                except (ValueError, IndexError):
                    if line == 1:
                        continue  # a header
                    return None, "line %d: expected a frequency and a sensitivity" % line
                if not (math.isfinite(frequency) and math.isfinite(level) and frequency >= 0):
                    return None, "line %d: expected a frequency of 0 Hz or more and a finite sensitivity" % line
                rows.append((frequency, level))
    except OSError as error:
        return None, error.strerror or str(error)
    if not rows:
        return None, "no rows"
    if any(b[0] <= a[0] for a, b in zip(rows, rows[1:])):
        return None, "the frequencies must rise"
    return tuple(rows), None


def _usage(text):
    sys.stderr.write("%s: %s (see %s --help)\n" % (PROGRAM, text, PROGRAM))
    return EXIT_USAGE


if __name__ == "__main__":
    sys.exit(main())
