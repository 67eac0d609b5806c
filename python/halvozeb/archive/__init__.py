"""zeb-archive: long-term spectra of a recording archive (LTSA, hybrid
millidecade bands, percentile spectra, broadband and third-octave levels),
one task per file or stretch of a file, on a Dask cluster or in this process.

    from halvozeb.archive import Parameters, run_archive
    outcome = run_archive(["recordings/"], "out.nc", Parameters(interval=60.0), workers=4)

The per-file work (reading, windowing, transforms, sums per interval) runs
in halvozeb._core; this package finds the files and their times, plans the
tasks, combines their sums in time order, derives the products and writes
them.
"""

from .parameters import Parameters
from .run import Outcome, run_archive

__all__ = ["Parameters", "Outcome", "run_archive"]
