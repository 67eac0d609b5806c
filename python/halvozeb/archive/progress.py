"""A progress line on a terminal: files, hours of audio, time left."""

import sys
import time


class Progress:
    def __init__(self, files, seconds, stream=None, enabled=None, every=0.2):
        self.every = every  # seconds between redraws
        self.stream = stream or sys.stderr
        self.enabled = self.stream.isatty() if enabled is None else enabled
        self.total_files, self.total_seconds = files, seconds
        self.files = 0
        self.seconds = 0.0
        self.computed_seconds = 0.0
        self.began = time.monotonic()
        self.last = 0.0

    def advance(self, seconds, file_done=True, computed=True):
        self.files += int(file_done)
        self.seconds += seconds
        if computed:
            self.computed_seconds += seconds
        self.show()

    def show(self, force=False):
        if not self.enabled:
            return
        now = time.monotonic()
        if not force and now - self.last < self.every and self.files < self.total_files:
            return
        self.last = now
        share = self.seconds / self.total_seconds if self.total_seconds else 1.0
        width = 30
        filled = int(round(share * width))
        elapsed = now - self.began
        left = "--:--"
        remaining = max(0.0, self.total_seconds - self.seconds)
        if self.computed_seconds > 0 and elapsed > 0:
            rest = remaining / (self.computed_seconds / elapsed)
            left = "%d:%02d:%02d" % (rest // 3600, rest % 3600 // 60, rest % 60)
        self.stream.write("\r[%s%s] %d/%d files, %.1f/%.1f h of audio, %s left " % (
            "#" * filled, " " * (width - filled), self.files, self.total_files, self.seconds / 3600.0,
            self.total_seconds / 3600.0, left))
        self.stream.flush()

    def finish(self):
        if self.enabled:
            self.show(force=True)
            self.stream.write("\n")
            self.stream.flush()
