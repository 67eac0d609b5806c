"""The software's version, as the package's metadata gives it."""

try:
    from importlib.metadata import PackageNotFoundError, version as _version
    try:
        VERSION = _version("halvozeb")
    except PackageNotFoundError:
        VERSION = "4.5.0"
except ImportError:  # pragma: no cover - Python < 3.8
    VERSION = "4.5.0"
