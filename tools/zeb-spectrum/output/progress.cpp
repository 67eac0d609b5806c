/*
 * Draws one line on stderr that is rewritten in place as work is done. update decides whether a
 * redraw is due, progressText composes the line, and finish ends it with a newline. drawn_ records
 * that a line is open, so a run too short for a bar prints nothing at all.
 */
#include "progress.h"

#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>

std::string progressText(int64_t done, int64_t total, double secondsPerUnit, double elapsed) {
    char text[200];
    if (total == 0) {
        snprintf(text, sizeof text, "%.1f s of audio, %.1f s", done * secondsPerUnit, elapsed);
        return text;
    }
    constexpr int kWidth = 40;
    // Clamped because done may pass total; the bar would otherwise claim more than 100%.
    const double fraction = std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
    const int filled = static_cast<int>(fraction * kWidth);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '-';
    bar[kWidth] = '\0';
    snprintf(text, sizeof text, "[%s] %3d%%  %.1f of %.1f s of audio, %.1f s", bar, static_cast<int>(fraction * 100.0),
             std::min(done, total) * secondsPerUnit, total * secondsPerUnit, elapsed);
    std::string line = text;
    if (elapsed >= 1.0 && fraction > 0.0 && fraction < 1.0) {
        // 30 s spent on a quarter of the work leave 30 * 0.75 / 0.25 = 90 s, shown as "about 1:30
        // left".
        const long left = lround(elapsed * (1.0 - fraction) / fraction);
        if (left < 60)
            snprintf(text, sizeof text, ", about %ld s left", std::max(1L, left));
        else
            snprintf(text, sizeof text, ", about %ld:%02ld left", left / 60, left % 60);
        line += text;
    }
    return line;
}

// A redirected stderr turns the bar off, which keeps carriage returns and escape sequences out of
// logs. last_ starts equal to start_, so the first unfinished bar also waits 100 ms.
ProgressBar::ProgressBar(int64_t total, double secondsPerUnit, bool enabled)
    : total_(std::max<int64_t>(total, 0)), secondsPerUnit_(secondsPerUnit), enabled_(enabled && isatty(2)),
      start_(std::chrono::steady_clock::now()), last_(start_) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(int64_t done) {
    if (!enabled_) return;
    // Reading runs ahead of the analysis: the full bar is drawn once.
    if (drawn_ && total_ > 0 && done >= total_ && done_ >= total_) return;
    done_ = std::max(done_, done);
    const auto now = std::chrono::steady_clock::now();
    // Redrawn at most ten times a second, and not at all for short runs.
    if ((total_ == 0 || done < total_) && now - last_ < std::chrono::milliseconds(100)) return;
    if (!drawn_ && done >= total_ && now - start_ < std::chrono::milliseconds(300)) return;
    last_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // The line is cleared to its end: the time left may shorten it.
    fprintf(stderr, "\r%s\x1b[K", progressText(done, total_, secondsPerUnit_, elapsed).c_str());
    fflush(stderr);
    drawn_ = true;
}

void ProgressBar::finish() {
    if (!drawn_) return;
    // Passing at least total_ gets past the 100 ms limit, so a known total ends on a full bar.
    if (total_ == 0 || done_ < total_) update(std::max(total_, done_));
    fputc('\n', stderr);
    // Makes the destructor's call do nothing after an explicit finish.
    drawn_ = false;
}
