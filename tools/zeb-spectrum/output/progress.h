// A progress bar on stderr, shown only when stderr is a terminal.
#pragma once

#include <stdint.h>

#include <chrono>

class ProgressBar {
public:
    // total 0: not known in advance.
    ProgressBar(int64_t total, double secondsPerUnit, bool enabled);
    ~ProgressBar();
    void update(int64_t done);
    void finish();

private:
    int64_t total_;
    int64_t done_ = 0;
    double secondsPerUnit_;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_, last_;
};
