"""A pytest plugin for running scipy's own scipy.fft tests on the library:
halvozeb.scipy_fft becomes the global backend (scipy's registered behind
it for what it leaves), and the run ends with how many tests made a call
the backend took and how many only fell back.

    python3 -m pytest -p scipy_global_backend --pyargs scipy.fft
(with python/tests on PYTHONPATH)
"""

import collections

import pytest
import scipy.fft

import halvozeb.scipy_fft


class _Counting:
    __ua_domain__ = halvozeb.scipy_fft.__ua_domain__

    def __init__(self):
        self.handled = collections.Counter()
        self.declined = collections.Counter()
        self.test = None

    def __ua_function__(self, method, args, kwargs):
        result = halvozeb.scipy_fft.__ua_function__(method, args, kwargs)
        (self.declined if result is NotImplemented else self.handled)[self.test] += 1
        return result


_counter = _Counting()


def pytest_configure(config):
    scipy.fft.set_global_backend(_counter)
    scipy.fft.register_backend("scipy")


# pocketfft's own test modules import its functions directly; rebound to
# scipy.fft's, their calls go through the backends like anyone else's.
_DISPATCHED = ("fft", "ifft", "fftn", "ifftn", "rfft", "irfft", "rfftn", "irfftn", "fft2", "ifft2", "rfft2",
               "irfft2")


def pytest_collection_modifyitems(items):
    for module in {item.module for item in items if getattr(item, "module", None) is not None}:
        if ".fft._pocketfft.tests." not in module.__name__:
            continue
        for name in _DISPATCHED:
            if getattr(module, name, None) is getattr(scipy.fft._pocketfft, name, object()):
                setattr(module, name, getattr(scipy.fft, name))


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_call(item):
    _counter.test = item.nodeid
    yield
    _counter.test = None


def pytest_terminal_summary(terminalreporter):
    handled = set(_counter.handled)
    fell_back = set(_counter.declined) - handled
    write = terminalreporter.write_line
    # The pass count covers scipy's whole suite; most of its tests never
    # reach the backend (float64 data, other lengths, other functions), so
    # the count that did is said beside it.
    passed = len(terminalreporter.stats.get("passed", []))
    write("scipy.fft's own tests: %d passed in all; %d of them reached halvozeb.scipy_fft (the backend took at "
          "least one of their calls), %d only fell back to scipy, the rest made no transform call"
          % (passed, len(handled), len(fell_back)))
    write("halvozeb.scipy_fft: %d tests made calls the backend took (%d calls), %d tests only fell back "
          "(%d calls declined in all)" % (len(handled), sum(_counter.handled.values()), len(fell_back),
                                         sum(_counter.declined.values())))
    by_module = collections.Counter(test.split("::")[0].rsplit("/", 1)[-1] for test in handled)
    for module, count in sorted(by_module.items()):
        write("  %s: %d tests on the backend" % (module, count))
    for test in sorted(handled):
        write("    %s (%d calls)" % (test.split("::", 1)[-1], _counter.handled[test]))
