"""Helpers shared by the module's tests.

The tests import the installed halvozeb (a wheel in a venv, or pip install
./python): the compiled extension is not in the source tree.
"""

import json
import os

import numpy as np
import pytest

# Set by the runs on an emulated processor, which must bind that tier.
EXPECTED_LIBRARY = os.environ.get("HALVOZEB_EXPECT_LIBRARY")

# qemu-user fails an assertion of its own ("qemu_plugin_vcpu_init_hook") in
# a child forked after the extension's worker threads have started, so the
# tests that start them run natively only (the row split is the same code
# on every tier).
starts_worker_threads = pytest.mark.skipif(bool(EXPECTED_LIBRARY),
                                           reason="qemu-user cannot fork once worker threads run")


def _describe(status):
    if os.WIFEXITED(status):
        return "exit code %d" % os.WEXITSTATUS(status)
    if os.WIFSIGNALED(status):
        return "signal %d" % os.WTERMSIG(status)
    return "status %#x" % status


def run_isolated(function):
    """Runs function() in a forked child, so that a call which reaches the
    library's default handler (which ends the process) fails one test
    instead of the whole run. Returns (names of the raised exception's
    classes, its text), or ((), "") when the call returned; fails the test
    when the child ended without reporting."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        try:
            try:
                function()
                outcome = ([], "")
            except BaseException as error:  # noqa: B036 - everything goes back to the parent
                outcome = ([c.__name__ for c in type(error).__mro__], str(error))
            os.write(write_end, json.dumps(outcome).encode())
        finally:
            os._exit(0)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as reader:
        report = reader.read()
    _, status = os.waitpid(pid, 0)
    if not report:
        pytest.fail("the call ended the process (%s) instead of raising or returning" % _describe(status))
    classes, text = json.loads(report)
    return tuple(classes), text


def assert_raises_isolated(error, call, match=None):
    classes, text = run_isolated(call)
    assert classes, "the call returned instead of raising %s" % error.__name__
    assert error.__name__ in classes, "raised %s (%s), not %s" % (classes[0], text, error.__name__)
    if match is not None:
        assert match in text, "the message %r does not say %r" % (text, match)


class Guarded:
    """An array of n elements cut out of a larger one, with canary cells
    before and after it, to show that a call writes only inside the array."""

    PAD = 16

    def __init__(self, n, dtype, fill=1.0):
        dtype = np.dtype(dtype)
        self.whole = np.empty(n + 2 * self.PAD, dtype)
        self.whole[...] = fill
        pattern = np.arange(1, self.PAD + 1) * -1111
        self.canary = (pattern + (1j * pattern if dtype.kind == "c" else 0)).astype(dtype)
        self.whole[:self.PAD] = self.canary
        self.whole[-self.PAD:] = self.canary
        self.array = self.whole[self.PAD:self.PAD + n]

    def intact(self):
        return (np.array_equal(self.whole[:self.PAD], self.canary)
                and np.array_equal(self.whole[-self.PAD:], self.canary))
