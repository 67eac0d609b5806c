"""Finished tasks' sums, kept beside the output (OUT.nc.cache/), one file
per task keyed by the file's path, size and modification time, the stretch
and the parameters: a rerun takes them instead of computing again."""

import hashlib
import json
import os
import tempfile

import numpy as np

from .version import VERSION


class SumsCache:
    def __init__(self, directory):
        self.directory = directory

    @staticmethod
    def for_output(output):
        return SumsCache(output + ".cache")

    def key(self, stretch, params):
        identity = {"path": stretch.path, "size": stretch.size, "mtime_ns": stretch.mtime_ns,
                    "start_ns": stretch.start_ns, "begin": stretch.begin, "end": stretch.end,
                    "sample_rate": stretch.sample_rate, "sums": params.sums_key(), "version": VERSION}
        return hashlib.sha256(json.dumps(identity, sort_keys=True).encode()).hexdigest()

    def _path(self, key):
        return os.path.join(self.directory, key[:2], key + ".npz")

    def path_of(self, stretch, params):
        return self._path(self.key(stretch, params))

    def load(self, stretch, params):
        path = self._path(self.key(stretch, params))
        try:
            with np.load(path, allow_pickle=False) as stored:
                result = {name: stored[name] for name in stored.files}
            for name in ("frames_read", "non_finite", "first_non_finite"):
                result[name] = int(result[name])
            result["ended_early"] = bool(result["ended_early"])
            result["read_error"] = str(result["read_error"])
        except (OSError, ValueError, KeyError):
            return None  # absent, cut short by an interruption, or of another layout: computed again
        return result

    def store(self, stretch, params, result):
        path = self._path(self.key(stretch, params))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        handle, temporary = tempfile.mkstemp(dir=os.path.dirname(path), suffix=".partial")
        try:
            with os.fdopen(handle, "wb") as f:
                np.savez(f, **result)
            os.replace(temporary, path)
        except BaseException:
            os.unlink(temporary)
            raise
