/*
 * Cuts each stream's frames into blocks a hop apart and sums their power spectra in double. Powers
 * gather in a group sum, folded into the total when the group is full; a result adds both and
 * divides by the block count. Reading a result leaves the sums untouched, so feeding can go on.
 */
#include "analysis/welch.h"

#include "levels/level_scale.h"
#include "windows/window_table.h"

WelchAccumulator::WelchAccumulator(const BlockLayout& layout, int streams, double rate)
    : layout_(layout), streams_(streams), rate_(rate), window_(makeWindow(layout.window, layout.size)),
      pending_(static_cast<size_t>(streams)),
      total_(static_cast<size_t>(streams), std::vector<double>(static_cast<size_t>(layout.bins), 0.0)),
      group_(total_) {
    // Without a window there is no analyzer, and add() then ignores its frames.
    if (window_) analyzer_ = std::make_unique<BlockAnalyzer>(layout.order, *window_);
}

WelchAccumulator::~WelchAccumulator() = default;

void WelchAccumulator::add(const float* const* frames, int64_t count) {
    if (!ok()) return;
    const size_t size = static_cast<size_t>(layout_.size), hop = static_cast<size_t>(layout_.hop);
    for (int s = 0; s < streams_; ++s) pending_[s].insert(pending_[s].end(), frames[s], frames[s] + count);
    size_t start = 0;
    // Streams grow in step, so the first one's length serves for all. With size 1024 and hop 512,
    // 2048 frames give blocks at 0, 512 and 1024, and the last 512 frames stay pending.
    while (pending_[0].size() - start >= size) {
        for (int s = 0; s < streams_; ++s) analyzer_->addPowers(pending_[s].data() + start, group_[s].data());
        start += hop;
        ++blocks_;
        if (++inGroup_ == groupBlocks(layout_)) foldGroup();
    }
    for (int s = 0; s < streams_; ++s) pending_[s].erase(pending_[s].begin(), pending_[s].begin() + start);
}

void WelchAccumulator::foldGroup() {
    for (int s = 0; s < streams_; ++s)
        for (int k = 0; k < layout_.bins; ++k) {
            // Rounding depends on the order of addition, so blocks are not added to the total
            // directly.
            total_[s][k] += group_[s][k];
            group_[s][k] = 0.0;
        }
    inGroup_ = 0;
}

std::vector<double> WelchAccumulator::meanPower(int stream) const {
    if (blocks_ == 0) return {};
    std::vector<double> mean(total_[stream]);
    // Summed, then divided, as averageSpectrum does (on the x87 a sum kept
    // in a register would carry more bits into the division).
    if (inGroup_ > 0)
        for (int k = 0; k < layout_.bins; ++k) mean[k] += group_[stream][k];
    for (double& p : mean) p /= static_cast<double>(blocks_);
    return mean;
}

std::vector<double> WelchAccumulator::density(int stream) const {
    std::vector<double> power = meanPower(stream);
    if (power.empty()) return power;
    WindowSums sums;
    sums.sum = window_->sum();
    sums.squareSum = window_->squareSum();
    sums.size = window_->length();
    // The power's scale, (2|X| / S1)^2, to |X|^2 / (rate S2), doubled inside the band.
    const double ratio = sums.sum * sums.sum / (rate_ * sums.squareSum);
    // Inner bins hold 4|X|^2 / S1^2, so half the ratio gives 2|X|^2 / (rate S2); DC and Nyquist,
    // already halved in amplitude, take it whole.
    for (int k = 0; k < layout_.bins; ++k) power[k] *= k == 0 || k == layout_.bins - 1 ? ratio : ratio / 2.0;
    return power;
}
