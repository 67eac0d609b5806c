#include <math.h>

#include <algorithm>
#include <complex>

#include "peak_search.h"

namespace zeb::peaks {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Enough points of the window that its transform over the main lobe and the
// first hundred sidelobes is that of the whole window to within 1e-4 of
// the peak: the window is smooth on that scale.
constexpr int kMostPoints = 2048;

// The window's transform at `bins` (window bins), relative to its centre's,
// through the points' trapezoid sum: exact for windows up to kMostPoints
// long, an integral of the window's shape beyond. About its centre a
// symmetric window's transform is real: its sign keeps the curve smooth
// through each zero for the interpolation.
class Transform {
public:
    explicit Transform(const std::vector<double>& w) : length_(static_cast<int>(w.size())) {
        const int m = std::min(length_, kMostPoints);
        spacing_ = m > 1 ? (length_ - 1.0) / (m - 1) : 1.0;
        points_.resize(static_cast<size_t>(m));
        for (int i = 0; i < m; ++i) {
            const double at = i * spacing_;
            const int below = std::min(static_cast<int>(at), length_ - 1);
            const int above = std::min(below + 1, length_ - 1);
            const double t = at - below;
            // Interior points stand for `spacing_` samples each, the end
            // points for half as many plus their own half sample.
            const double weight = m == length_ ? 1.0 : (i == 0 || i == m - 1) ? spacing_ / 2 + 0.5 : spacing_;
            points_[i] = weight * ((1.0 - t) * w[below] + t * w[above]);
        }
        centre_ = 0.0;
        for (double p : points_) centre_ += p;
        symmetric_ = true;
        for (int i = 0; i < length_; ++i)
            symmetric_ = symmetric_ && fabs(w[i] - w[length_ - 1 - i]) <= 1e-9 * fabs(centre_) / length_;
    }

    double operator()(double bins) const {
        const double theta = 2.0 * kPi * bins / length_;
        if (symmetric_) {
            // About the centre the terms pair up as cosines of the half-
            // integer (even count) or integer (odd count) offsets, which a
            // Chebyshev recurrence steps through.
            const int m = static_cast<int>(points_.size());
            const int half = m / 2;
            const double step = theta * spacing_;
            const double twice = 2.0 * cos(step);
            double sum = m % 2 ? points_[half] : 0.0;
            double previous = m % 2 ? 1.0 : cos(step / 2), current = m % 2 ? cos(step) : cos(1.5 * step);
            if (m % 2 == 0) {
                sum += (points_[half - 1] + points_[half]) * previous;
                for (int j = 1; j < half; ++j) {
                    sum += (points_[half - 1 - j] + points_[half + j]) * current;
                    const double next = twice * current - previous;
                    previous = current;
                    current = next;
                }
            } else {
                for (int j = 1; j <= half; ++j) {
                    sum += (points_[half - j] + points_[half + j]) * current;
                    const double next = twice * current - previous;
                    previous = current;
                    current = next;
                }
            }
            return sum / centre_;
        }
        const double middle = (length_ - 1) / 2.0;
        std::complex<double> z = std::polar(1.0, theta * middle);
        const std::complex<double> step = std::polar(1.0, -theta * spacing_);
        std::complex<double> sum = 0.0;
        for (double p : points_) {
            sum += p * z;
            z *= step;
        }
        return std::abs(sum) / centre_;
    }

private:
    bool symmetric_ = false;
    int length_;
    double spacing_ = 1.0;
    double centre_ = 1.0;
    std::vector<double> points_;
};

// Four-point Lagrange interpolation: its error stays near 1e-4 of a
// sidelobe at eight points per bin.
double interpolate(const std::vector<double>& table, double step, double at) {
    const double x = at / step;
    const size_t i = static_cast<size_t>(x);
    if (i + 2 >= table.size()) return table.back();
    // Below the first point the table mirrors (the transform is even).
    const double p0 = i == 0 ? table[1] : table[i - 1], p1 = table[i], p2 = table[i + 1], p3 = table[i + 2];
    const double t = x - i;
    return p0 * (-t * (t - 1) * (t - 2) / 6) + p1 * ((t + 1) * (t - 1) * (t - 2) / 2) +
           p2 * (-(t + 1) * t * (t - 2) / 2) + p3 * ((t + 1) * t * (t - 1) / 6);
}

}  // namespace

WindowResponse::WindowResponse(const std::vector<double>& coefficients, int fftSize) {
    const int length = static_cast<int>(coefficients.size());
    stretch_ = static_cast<double>(std::max(fftSize, length)) / length;
    double sum = 0.0, squares = 0.0;
    for (double c : coefficients) {
        sum += c;
        squares += c * c;
    }
    enbw_ = length * squares / (sum * sum);
    const Transform transform(coefficients);

    // The coarse table walks out from the centre until the magnitude, well
    // down the lobe (a flat top rises a little first), turns up again: the
    // first zero lies in the last two steps, found by a
    // ternary search on the magnitude.
    coarse_.push_back(1.0);
    while (true) {
        coarse_.push_back(transform(coarse_.size() * coarseStep_));
        const size_t n = coarse_.size();
        if (n >= 3 && fabs(coarse_[n - 2]) < 0.5 && fabs(coarse_[n - 1]) > fabs(coarse_[n - 2])) break;
        if (n * coarseStep_ > length / 2.0) break;  // no zero: a window of a few points
    }
    double lo = (coarse_.size() - 3) * coarseStep_, hi = (coarse_.size() - 1) * coarseStep_;
    for (int i = 0; i < 40; ++i) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        if (fabs(transform(a)) < fabs(transform(b)))
            hi = b;
        else
            lo = a;
    }
    mainLobe_ = (lo + hi) / 2;
    // Out to 64 bins or four main lobes, whichever is further; beyond that
    // the sidelobes fall at least as fast as the rectangle's (1/bins).
    const double reach = std::min(std::max(64.0, 4.0 * mainLobe_ + 8.0), length / 2.0);
    while (coarse_.size() * coarseStep_ <= reach) coarse_.push_back(transform(coarse_.size() * coarseStep_));
    bound_.assign(coarse_.size(), 0.0);
    double highest = 0.0;
    for (size_t i = coarse_.size(); i-- > 0;) {
        highest = std::max(highest, fabs(coarse_[i]));
        bound_[i] = highest;
    }
    // The fine table's step follows the main lobe's width, so that its
    // curvature between two points stays the same for every window.
    fineStep_ = mainLobe_ / 128.0;
    const double fineReach = mainLobe_ + 2.0;
    for (int i = 0; i * fineStep_ <= fineReach + fineStep_; ++i) fine_.push_back(transform(i * fineStep_));
}

double WindowResponse::magnitude(double bins) const {
    const double at = fabs(windowBins(bins));
    if (at < (fine_.size() - 2) * fineStep_) return fabs(interpolate(fine_, fineStep_, at));
    if (at < (coarse_.size() - 2) * coarseStep_) return fabs(interpolate(coarse_, coarseStep_, at));
    return farBound(at);
}

double WindowResponse::sidelobeBound(double bins) const {
    const double at = fabs(windowBins(bins));
    const double last = (coarse_.size() - 1) * coarseStep_;
    // Sampled every eighth of a bin, a sidelobe's top may fall between
    // samples by up to 0.2 dB: the bound stands 1 dB above the samples.
    constexpr double kMargin = 1.122;
    if (at < last) return kMargin * bound_[static_cast<size_t>(at / coarseStep_)];
    return kMargin * farBound(at);
}

double WindowResponse::farBound(double windowBins) const {
    // The highest of the table's last two bins, falling as 1/bins.
    const size_t from = coarse_.size() > 17 ? coarse_.size() - 17 : 0;
    return bound_[from] * ((coarse_.size() - 1) * coarseStep_) / windowBins;
}

double WindowResponse::resolutionBins(double prominenceDb) const {
    const double dip = pow(10.0, -prominenceDb / 10.0);
    const double lobe = mainLobeBins();
    // Beyond three main lobes and two bins no two tones merge, whatever
    // the window; the step is a twentieth of a bin, or an eightieth of a lobe wider than four.
    const double step = lobe <= 4.0 ? 0.05 : lobe / 80.0;
    // A lobe far wider than a bin (a few frames zero-padded to a long
    // transform) is sampled at 64 points: bins that fine change nothing, and
    // every bin would cost minutes.
    const double scale = std::max(1.0, lobe / 64.0);  // FFT bins per sample
    double unresolved = 0.0;
    for (double d = step; d <= 3.0 * lobe + 2.0; d += step) {
        bool resolved = true;
        for (int o = 0; o < 8 && resolved; ++o) {
            const double offset = o / 8.0;
            const int from = static_cast<int>(floor(-lobe / scale)) - 1;
            const int to = static_cast<int>(ceil((d + lobe) / scale)) + 1;
            std::vector<double> p;
            for (int j = from; j <= to; ++j) {
                const double a = magnitude(scale * (j - offset)), b = magnitude(scale * (j - offset) - d);
                p.push_back(a * a + b * b);
            }
            // The maxima nearest each tone, and the lowest bin between them.
            const auto nearest = [&](double at) {
                int best = -1;
                for (int j = 1; j + 1 < static_cast<int>(p.size()); ++j)
                    if (p[j] >= p[j - 1] && p[j] > p[j + 1] &&
                        (best < 0 || fabs(j + from - at) < fabs(best + from - at)))
                        best = j;
                return best;
            };
            const int first = nearest(offset), second = nearest(offset + d / scale);
            if (first < 0 || second < 0 || first == second) {
                resolved = false;
                break;
            }
            const double valley = *std::min_element(p.begin() + first, p.begin() + second + 1);
            resolved = valley <= dip * std::min(p[first], p[second]);
        }
        if (!resolved) unresolved = d;
    }
    return unresolved + step;
}

}  // namespace zeb::peaks
