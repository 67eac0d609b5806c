// A window computed once per analysis and applied to every block by a
// multiply. Its sums set the level scale and the noise bandwidth; its main
// lobe's half-width sets how close two tones may lie and still be told
// apart. Each row of the window table (window_table.h) makes one.
#pragma once

#include <memory>
#include <string>

class Window {
public:
    // values: length samples; mainLobeBins: the main lobe's half-width, in
    // bins of an FFT as long as the window.
    Window(std::string name, const float* values, int length, double mainLobeBins);

    const std::string& name() const { return name_; }
    int length() const { return length_; }
    const float* values() const { return values_.get(); }  // 32-byte aligned
    double sum() const { return sum_; }
    double squareSum() const { return squareSum_; }
    double mainLobeBins() const { return mainLobeBins_; }
    bool ok() const { return values_ != nullptr; }
    // The transform's magnitude `bins` bins (of a window-long FFT) from its
    // centre, relative to the centre's: how much of a tone a bin that far
    // from it shows. A sum over the whole window: for checks, not for a
    // loop over bins (the peak search tabulates the response once).
    double response(double bins) const;

private:
    struct Free {
        void operator()(float* p) const;
    };
    std::string name_;
    int length_;
    std::unique_ptr<float, Free> values_;
    double sum_ = 0.0, squareSum_ = 0.0;
    double mainLobeBins_;
};
