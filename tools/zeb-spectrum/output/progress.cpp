#include "progress.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>

ProgressBar::ProgressBar(int64_t total, double secondsPerUnit, bool enabled)
    : total_(std::max<int64_t>(total, 0)), secondsPerUnit_(secondsPerUnit), enabled_(enabled && isatty(2)),
      start_(std::chrono::steady_clock::now()), last_(start_) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(int64_t done) {
    if (!enabled_) return;
    done_ = std::max(done_, done);
    const auto now = std::chrono::steady_clock::now();
    // Redrawn at most ten times a second, and not at all for short runs.
    if ((total_ == 0 || done < total_) && now - last_ < std::chrono::milliseconds(100)) return;
    if (!drawn_ && done >= total_ && now - start_ < std::chrono::milliseconds(300)) return;
    last_ = now;
    constexpr int kWidth = 40;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    if (total_ == 0) {  // the length was not known
        fprintf(stderr, "\r%.1f s of audio, %.1f s", done * secondsPerUnit_, elapsed);
        fflush(stderr);
        drawn_ = true;
        return;
    }
    const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total_));
    const int filled = static_cast<int>(fraction * kWidth);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '-';
    bar[kWidth] = '\0';
    fprintf(stderr, "\r[%s] %3d%%  %.1f of %.1f s of audio, %.1f s", bar, static_cast<int>(fraction * 100.0),
            done * secondsPerUnit_, total_ * secondsPerUnit_, elapsed);
    fflush(stderr);
    drawn_ = true;
}

void ProgressBar::finish() {
    if (!drawn_) return;
    update(std::max(total_, done_));
    fputc('\n', stderr);
    drawn_ = false;
}
