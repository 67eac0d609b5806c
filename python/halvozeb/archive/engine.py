"""Running the tasks: in this process (workers=0), on a local Dask cluster
of worker processes, or on an existing cluster (a scheduler's address).
Results come back as they finish; the caller keeps them by task index. Both
runners return the seconds from the first task's submission to the last
result (the cluster's start left out)."""

import os
import tempfile
import time

from .compute import compute_stretch


def default_workers():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # pragma: no cover - not Linux
        return os.cpu_count() or 1


def run_in_process(stretches, params, on_result):
    began = time.perf_counter()
    for index, stretch in enumerate(stretches):
        on_result(index, compute_stretch(stretch, params))
    return time.perf_counter() - began


class ClusterError(Exception):
    """The cluster could not be reached or started."""


def run_on_dask(stretches, params, on_result, workers=None, scheduler=None, connect_timeout=30.0):
    import logging

    from distributed import Client, LocalCluster, as_completed

    cluster = None
    scratch = None
    if scheduler:
        try:
            client = Client(scheduler, timeout=connect_timeout)
        except (OSError, TimeoutError) as error:
            raise ClusterError("cannot reach the scheduler at %s within %g s (%s)"
                               % (scheduler, connect_timeout, error)) from None
    else:
        # The workers' scratch space is this run's own: a shared one keeps the
        # lock files of killed runs, which the next run's workers report.
        scratch = tempfile.TemporaryDirectory(prefix="zeb-archive-")
        cluster = LocalCluster(n_workers=workers or default_workers(), threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None, memory_limit=0,
                               silence_logs=logging.ERROR, local_directory=scratch.name)
        client = Client(cluster)
    try:
        began = time.perf_counter()
        futures = client.map(compute_stretch, stretches, params=params, pure=False, retries=2)
        index_of = {future.key: index for index, future in enumerate(futures)}
        for future in as_completed(futures):
            index = index_of[future.key]
            try:
                result = future.result()
            except Exception as error:  # a worker lost too often, or a fault in the task
                result = {"error": "the task failed: %s: %s" % (type(error).__name__, error)}
            on_result(index, result)
            future.release()
        return time.perf_counter() - began
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
        if scratch is not None:
            scratch.cleanup()
