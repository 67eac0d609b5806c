// A window computed once per analysis and applied to every block by a
// multiply. Its sums set the level scale and the noise bandwidth; its main
// lobe's half-width sets how close two tones may lie and still be told
// apart. Other windows plug in by handing over their values.
#pragma once

#include <memory>
#include <string>

class Window {
public:
    // values: length samples; mainLobeBins: the main lobe's half-width, in
    // bins of an FFT as long as the window.
    Window(std::string name, const float* values, int length, double mainLobeBins);

    // The library's symmetric Hann window of length samples (3 or more),
    // measured on a block of ones; null when out of memory.
    static std::unique_ptr<Window> hann(int length);

    const std::string& name() const { return name_; }
    int length() const { return length_; }
    const float* values() const { return values_.get(); }  // 32-byte aligned
    double sum() const { return sum_; }
    double squareSum() const { return squareSum_; }
    double mainLobeBins() const { return mainLobeBins_; }
    bool ok() const { return values_ != nullptr; }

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
