// A progress bar on stderr, shown only when stderr is a terminal.
#pragma once

#include <stdint.h>

#include <chrono>
#include <string>

// The bar's text after elapsed seconds with done of total units done (total
// 0: not known): "[####----]  40%  720.0 of 1800.0 s of audio, 2.0 s, about
// 3 s left". The time left is the rate so far applied to what remains,
// given once a second has passed and the work is neither done nor just
// begun.
std::string progressText(int64_t done, int64_t total, double secondsPerUnit, double elapsed);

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
