"""One run: the sources found and planned, cached sums taken, the missing
tasks computed, everything combined in time order, the products written."""

import dataclasses
import os
import tempfile
import threading
from typing import List, Optional, Tuple

from . import engine
from .cache import SumsCache
from .combine import InOrder
from .discovery import ArchiveError, find_sources
from .parameters import Parameters
from .planning import interval_of_frame, plan_tasks
from .products import derive
from .progress import Progress

EXIT_OK = 0
EXIT_FAILED = 1
EXIT_USAGE = 2
EXIT_PROBLEMS = 3


@dataclasses.dataclass
class Outcome:
    status: int
    problems: List[Tuple[str, str]]
    computed: int = 0      # tasks computed in this run
    cached: int = 0        # tasks taken from the cache
    computed_seconds: float = 0.0   # audio in the computed tasks
    compute_time: float = 0.0       # wall time from the first task's submission to the last result
    pictures: Tuple[str, ...] = ()


def picture_paths(output):
    stem = output[:-3] if output.endswith(".nc") else output
    return stem + "-ltsa.png", stem + "-percentiles.png"


def check_writable(output):
    directory = os.path.dirname(os.path.abspath(output))
    if os.path.isdir(output):
        raise ArchiveError("%s: is a directory, not a file name" % output, usage=False)
    if not os.path.isdir(directory):
        raise ArchiveError("%s: the directory %s does not exist" % (output, directory), usage=False)
    try:
        handle, probe = tempfile.mkstemp(dir=directory, prefix="." + os.path.basename(output) + ".")
        os.close(handle)
        os.unlink(probe)
    except OSError as error:
        raise ArchiveError("%s: cannot write in %s (%s)" % (output, directory, error.strerror or error),
                           usage=False)


def _save_picture(draw, products, params, path, title):
    directory = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(dir=directory, prefix="." + os.path.basename(path) + ".", suffix=".png")
    os.close(handle)
    try:
        draw(products, params, temporary, title)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def _import_writers(pictures):
    # The writers' modules take about half a second to import; that happens
    # while the headers are read and the tasks run (the compiled work
    # releases the interpreter).
    import netCDF4  # noqa: F401
    import xarray  # noqa: F401
    if pictures:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot  # noqa: F401


def run_archive(inputs, output, params: Parameters = Parameters(), workers: Optional[int] = None,
                scheduler: Optional[str] = None, time_pattern=None, utc_offset_hours=0.0, manifest=None,
                pictures=True, progress=None, use_cache=True, title=None, connect_timeout=30.0) -> Outcome:
    """Raises ArchiveError for input that stops the run before any work.
    workers=0 computes in this process; otherwise a Dask cluster runs the tasks."""

    check_writable(output)
    importer = threading.Thread(target=_import_writers, args=(pictures,), daemon=True)
    importer.start()
    sources = find_sources(list(inputs), time_pattern, utc_offset_hours, manifest)
    plan = plan_tasks(sources, params)
    cache = SumsCache.for_output(output)
    outcome = Outcome(EXIT_OK, [])
    # What each stretch's result said, kept small: the sums go into the grid.
    notes = [None] * len(plan.stretches)
    cached = {}
    missing = []
    for index, stretch in enumerate(plan.stretches):
        path = cache.path_of(stretch, params) if use_cache else None
        if path is not None and os.path.exists(path):
            cached[index] = path
        else:
            missing.append(index)

    def cached_turn(index):
        # A cached result is read when its turn comes; one that cannot be
        # read (cut short by an interruption) is computed here and now.
        if index not in cached:
            return None
        result = cache.load(plan.stretches[index], params)
        if result is None:
            from .compute import compute_stretch
            result = compute_stretch(plan.stretches[index], params)
            if "error" not in result:
                cache.store(plan.stretches[index], params, result)
            outcome.computed += 1
        else:
            outcome.cached += 1
        note(index, result)
        return result

    def note(index, result):
        notes[index] = {k: result[k] for k in ("error", "ended_early", "frames_read", "read_error", "non_finite",
                                                "first_non_finite") if k in result}

    interval_ns = params.interval_ns
    if plan.stretches:
        first = min(interval_of_frame(s.start_ns, s.sample_rate, interval_ns, s.begin) for s in plan.stretches)
        last = max(interval_of_frame(s.start_ns, s.sample_rate, interval_ns, s.end - 1) for s in plan.stretches)
    else:
        first = last = 0
    grid = InOrder(first, last - first + 1, params.nperseg // 2 + 1, plan.sample_rate or 1, params.hmd,
                   cached_turn)
    remaining = {}  # stretches still to come per file
    for index in missing:
        path = plan.stretches[index].path
        remaining[path] = remaining.get(path, 0) + 1
    paths = {s.path for s in plan.stretches}
    bar = progress if progress is not None else Progress(0, 0)
    bar.total_files, bar.total_seconds = len(paths), sum(s.seconds for s in plan.stretches)
    bar.files = len(paths) - len(remaining)
    bar.seconds = sum(plan.stretches[i].seconds for i in cached)
    bar.show(force=True)
    todo = [plan.stretches[i] for i in missing]
    grid.advance()

    def on_result(position, result):
        index = missing[position]
        if "error" not in result and use_cache:
            cache.store(plan.stretches[index], params, result)
        note(index, result)
        outcome.computed += 1
        path = plan.stretches[index].path
        remaining[path] -= 1
        bar.advance(plan.stretches[index].seconds, file_done=remaining[path] == 0)
        grid.add(index, result)

    outcome.computed_seconds = sum(s.seconds for s in todo)
    if todo:
        if workers == 0:
            outcome.compute_time = engine.run_in_process(todo, params, on_result) or 0.0
        else:
            try:
                outcome.compute_time = engine.run_on_dask(todo, params, on_result, workers=workers,
                                                          scheduler=scheduler,
                                                          connect_timeout=connect_timeout) or 0.0
            except engine.ClusterError as error:
                raise ArchiveError(str(error), usage=False) from None
    bar.finish()
    importer.join()
    grid.advance()

    problems = list(plan.problems)
    failed = set()
    for stretch, result in zip(plan.stretches, notes):
        if "error" in result:
            if stretch.path not in failed:
                problems.append((stretch.path, "cannot be read: %s" % result["error"]))
                failed.add(stretch.path)
            continue
        if result["non_finite"]:
            problems.append((stretch.path, "holds %d sample%s that %s not finite numbers (the first at %.6f s), "
                             "read as 0" % (result["non_finite"], "" if result["non_finite"] == 1 else "s",
                                            "is" if result["non_finite"] == 1 else "are",
                                            result["first_non_finite"] / stretch.sample_rate)))
        if result["ended_early"]:
            problems.append((stretch.path, "ends early (premature EOF%s): %.3f s read of %.3f s its header gives"
                             % ("; " + result["read_error"] if result["read_error"] else "",
                                (stretch.begin + result["frames_read"]) / stretch.sample_rate,
                                stretch.end / stretch.sample_rate)))
    for entry in plan.files:
        if entry.path in failed:
            entry.used = False
    combined = grid.combined.trimmed()
    outcome.problems = problems
    if combined is None:
        raise ArchiveError("no audio could be read (%s)" % ("; ".join("%s: %s" % p for p in problems) or "no files"),
                           usage=False)
    from . import netcdf, pictures as drawing
    products = derive(combined, params, plan.sample_rate)
    netcdf.write_atomically(netcdf.dataset(products, params, plan, problems), output)
    if pictures:
        name = title or os.path.basename(output)
        paths = picture_paths(output)
        _save_picture(drawing.draw_ltsa, products, params, paths[0], name)
        _save_picture(drawing.draw_percentiles, products, params, paths[1], name)
        outcome.pictures = paths
    outcome.status = EXIT_PROBLEMS if problems else EXIT_OK
    return outcome
