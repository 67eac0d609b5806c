// The peak search against spectra made from known tones: each bin the
// averaged power a tone of that frequency and level leaves through the
// window (its transform summed directly, the mirror images added in power,
// DC and Nyquist not doubled), with a white floor 140 dB down. Which maxima
// a spectrum shows is judged by a literal walk of the prominence's
// definition, kept apart from the search's single pass.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <complex>
#include <string>
#include <vector>

#include "peak_search.h"

namespace zeb::peaks {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFloor = 1e-14;

double besselI0(double x) {
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 500; ++k) {
        term *= (x / 2) * (x / 2) / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

std::vector<double> cosineSum(std::vector<double> a, int n) {
    std::vector<double> w(n);
    for (int i = 0; i < n; ++i)
        for (size_t m = 0; m < a.size(); ++m) w[i] += (m % 2 ? -1.0 : 1.0) * a[m] * cos(2 * kPi * m * i / (n - 1));
    return w;
}

struct NamedWindow {
    const char* name;
    std::vector<double> (*make)(int n);
};

const NamedWindow kWindows[] = {
    {"hann", [](int n) { return cosineSum({0.5, 0.5}, n); }},
    {"hamming", [](int n) { return cosineSum({0.54, 0.46}, n); }},
    {"blackman", [](int n) { return cosineSum({0.42, 0.5, 0.08}, n); }},
    {"blackman-harris", [](int n) { return cosineSum({0.35875, 0.48829, 0.14128, 0.01168}, n); }},
    {"flattop", [](int n) { return cosineSum({0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}, n); }},
    {"rect", [](int n) { return std::vector<double>(n, 1.0); }},
    {"kaiser:8.6",
     [](int n) {
         std::vector<double> w(n);
         for (int i = 0; i < n; ++i) {
             const double r = 2.0 * i / (n - 1) - 1.0;
             w[i] = besselI0(8.6 * sqrt(std::max(0.0, 1 - r * r))) / besselI0(8.6);
         }
         return w;
     }},
};

// |W(bins)| / |W(0)| by the direct sum over the window, in bins of an FFT
// of fftSize points.
double directMagnitude(const std::vector<double>& w, int fftSize, double bins) {
    std::complex<double> sum = 0.0, step = std::polar(1.0, -2 * kPi * bins / fftSize), z = 1.0;
    double centre = 0.0;
    for (double c : w) {
        sum += c * z;
        z *= step;
        centre += c;
    }
    return std::abs(sum) / centre;
}

struct Tone {
    double bin;   // position in bins; 0 is DC, fftSize / 2 Nyquist
    double level; // dBFS
};

// The averaged one-sided power of the tones (a full-scale sine on a bin
// reads 1), each computed within `reach` bins of itself and its images.
std::vector<double> spectrumOf(const std::vector<double>& w, int fftSize, const std::vector<Tone>& tones,
                               int reach = 96) {
    const int last = fftSize / 2;
    std::vector<double> p(last + 1, kFloor);
    for (const Tone& t : tones) {
        const double a = pow(10.0, t.level / 10.0);
        const bool end = t.bin == 0.0 || t.bin == last;
        for (int k = std::max(0, static_cast<int>(t.bin) - reach); k <= std::min(last, static_cast<int>(t.bin) + reach);
             ++k) {
            if (end) {
                // DC or Nyquist: its own image, in amplitude.
                const double r = directMagnitude(w, fftSize, k - t.bin);
                p[k] += (k == t.bin ? 1.0 : 4.0) * a * r * r;
                continue;
            }
            double sum = 0.0;
            for (double image : {t.bin, -t.bin, 2.0 * last - t.bin})
                if (fabs(k - image) <= reach) {
                    const double r = directMagnitude(w, fftSize, k - image);
                    sum += r * r;
                }
            p[k] += (k == 0 || k == last ? 0.25 : 1.0) * a * sum;
        }
    }
    return p;
}

// scipy.signal.find_peaks' prominence, walked literally: from the maximum
// outwards to the first higher bin or the end, the lowest level on the way;
// a walk off an end goes on through the mirror image, which leaves the
// other side's valley.
double literalProminence(const std::vector<double>& db, int peak) {
    double leftMin = db[peak], rightMin = db[peak];
    int i = peak;
    while (i > 0 && db[i - 1] <= db[peak]) leftMin = std::min(leftMin, db[--i]);
    const bool leftOpen = i == 0;
    i = peak;
    while (i + 1 < static_cast<int>(db.size()) && db[i + 1] <= db[peak]) rightMin = std::min(rightMin, db[++i]);
    const bool rightOpen = i + 1 == static_cast<int>(db.size());
    if (leftOpen && rightOpen) return db[peak] - std::min(leftMin, rightMin);
    if (leftOpen) return db[peak] - rightMin;
    if (rightOpen) return db[peak] - leftMin;
    return db[peak] - std::max(leftMin, rightMin);
}

std::vector<double> decibels(const std::vector<double>& p) {
    std::vector<double> db;
    for (double x : p) db.push_back(10 * log10(x));
    return db;
}

// Whether the spectrum shows a maximum within half a bin of `bin` that
// stands `prominence` dB out.
bool shows(const std::vector<double>& p, double bin, double prominence) {
    const std::vector<double> db = decibels(p);
    const int from = std::max(1, static_cast<int>(floor(bin - 0.5)));
    const int to = std::min<int>(db.size() - 2, ceil(bin + 0.5));
    for (int k = from; k <= to; ++k)
        if (db[k] > db[k - 1] && db[k] >= db[k + 1] && literalProminence(db, k) >= prominence) return true;
    return false;
}

const Peak* nearest(const SearchResult& r, double hz) {
    const Peak* best = nullptr;
    for (const Peak& p : r.peaks)
        if (best == nullptr || fabs(p.frequency - hz) < fabs(best->frequency - hz)) best = &p;
    return best;
}

SearchSettings settingsFor(int count = 10) {
    SearchSettings s;
    s.binHz = 1.0;  // frequencies in bins
    s.count = count;
    return s;
}

TEST(ProminenceMethod, MeasuresAsFindPeaksDoes) {
    // Peaks at 1 (5: valley 1 to the right; to the left the walk runs off
    // the start), 3 (3: valleys 1 and 2), 5 (8: the lowest of all, 0), a
    // flat top 7..9 counted at 8 (4: valley 0 to the left).
    const std::vector<double> x = {0, 5, 1, 3, 2, 8, 0, 4, 4, 4, 1};
    const std::vector<Candidate> all = ProminenceMethod().candidates(x, 0.0);
    ASSERT_EQ(all.size(), 4u);
    const int bins[] = {1, 3, 5, 8};
    const double prominences[] = {4, 1, 8, 4};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].bin, bins[i]);
        EXPECT_DOUBLE_EQ(all[i].prominence, prominences[i]) << "at bin " << bins[i];
    }
    EXPECT_EQ(ProminenceMethod().candidates(x, 3.5).size(), 3u);
    // An end bin has no valley outside: its inner side decides.
    const std::vector<Candidate> ends = ProminenceMethod().candidates({9, 1, 5, 0}, 0.0);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].bin, 0);
    EXPECT_DOUBLE_EQ(ends[0].prominence, 9);
    EXPECT_DOUBLE_EQ(ends[1].prominence, 4);
}

TEST(ProminenceMethod, AgreesWithTheLiteralWalkOnNoise) {
    std::vector<double> x(4001);
    unsigned seed = 12345;
    for (double& v : x) {
        seed = seed * 1103515245u + 12345u;
        v = (seed >> 8) % 1000 / 10.0 + 0.0001 * (&v - x.data());
    }
    for (const Candidate& c : ProminenceMethod().candidates(x, 0.0)) {
        ASSERT_DOUBLE_EQ(c.prominence, literalProminence(x, c.bin)) << "at bin " << c.bin;
    }
}

TEST(WindowResponse, FollowsTheDirectTransform) {
    for (const NamedWindow& named : kWindows)
        for (int length : {64, 1024, 65536}) {
            const std::vector<double> w = named.make(length);
            for (int fft : {length, 4 * length}) {
                const WindowResponse response(w, fft);
                for (double bins = 0.0; bins <= 3 * response.mainLobeBins(); bins += 0.173) {
                    const double want = directMagnitude(w, fft, bins);
                    const std::string where = std::string(named.name) + " length " + std::to_string(length) +
                                              " FFT " + std::to_string(fft) + " at " + std::to_string(bins) + " bins";
                    // The main lobe in dB, the first sidelobes near enough
                    // for a neighbour's skirt, the rest bounded.
                    if (bins <= response.mainLobeBins() && want > 0.1) {
                        EXPECT_NEAR(20 * log10(response.magnitude(bins)), 20 * log10(want), 0.005) << where;
                    }
                    if (bins <= response.mainLobeBins() + 2 * fft / length) {
                        EXPECT_NEAR(response.magnitude(bins), want, 5e-4) << where;
                    }
                    EXPECT_GE(response.sidelobeBound(bins), want) << where;
                }
            }
        }
}

TEST(WindowResponse, MainLobeAndBandwidth) {
    struct Case {
        int window;
        double lobe, enbw;
    };
    // Centre to first zero, and the noise bandwidth, of the symmetric windows.
    const Case cases[] = {{0, 2.0, 1.5},   {1, 2.0, 1.363}, {2, 3.0, 1.727},
                          {3, 4.0, 2.004}, {4, 5.0, 3.770}, {5, 1.0, 1.0}};
    for (const Case& c : cases) {
        const WindowResponse response(kWindows[c.window].make(1024), 2048);
        EXPECT_NEAR(response.mainLobeBins(), 2 * c.lobe, 0.02 * c.lobe) << kWindows[c.window].name;
        EXPECT_NEAR(response.noiseBandwidthBins(), 2 * c.enbw, 0.01) << kWindows[c.window].name;
    }
}

TEST(PeakSearch, LoneToneBetweenBinsEveryWindow) {
    const int n = 1024;
    for (const NamedWindow& named : kWindows) {
        const std::vector<double> w = named.make(n);
        const WindowResponse response(w, n);
        for (double offset : {0.0, 0.13, 0.25, 0.37, 0.5, 0.71}) {
            const double bin = 100 + offset;
            const SearchResult r = searchPeaks(spectrumOf(w, n, {{bin, -6.02}}), response, settingsFor());
            ASSERT_EQ(r.peaks.size(), 1u) << named.name << " offset " << offset;
            EXPECT_EQ(r.peaks[0].kind, PeakKind::Tone) << named.name << " offset " << offset;
            EXPECT_NEAR(r.peaks[0].frequency, bin, 0.01) << named.name << " offset " << offset;
            EXPECT_NEAR(r.peaks[0].level, -6.02, 0.01) << named.name << " offset " << offset;
        }
    }
}

TEST(PeakSearch, TwoTonesAtEverySpacingAndLevelDifference) {
    const int n = 1024;
    for (const NamedWindow& named : kWindows) {
        const std::vector<double> w = named.make(n);
        const WindowResponse response(w, n);
        const double lobe = response.mainLobeBins();
        for (double lobes : {1.0, 1.5, 2.0, 3.0, 5.0, 10.0})
            for (double difference : {0.0, 10.0, 20.0, 40.0}) {
                const std::vector<Tone> tones = {{150.3, -10.0}, {150.3 + lobes * lobe + 0.21, -10.0 - difference}};
                const std::vector<double> p = spectrumOf(w, n, tones);
                const SearchResult r = searchPeaks(p, response, settingsFor());
                const std::string what = std::string(named.name) + ", " + std::to_string(lobes) + " lobes apart, " +
                                         std::to_string(difference) + " dB";
                // Closer than the stated resolution no tone is promised.
                if (tones[1].bin - tones[0].bin < response.resolutionBins(6.0)) continue;
                for (const Tone& t : tones) {
                    if (!shows(p, t.bin, 6.0)) continue;
                    const Peak* got = nearest(r, t.bin);
                    ASSERT_NE(got, nullptr) << what;
                    EXPECT_EQ(got->kind, PeakKind::Tone) << what << ": the tone at " << t.bin;
                    EXPECT_NEAR(got->frequency, t.bin, 0.1) << what;
                    EXPECT_NEAR(got->level, t.level, 0.05) << what << ": the tone at " << t.bin;
                }
                // Nothing but the tones: no sidelobe listed.
                for (const Peak& peak : r.peaks)
                    EXPECT_TRUE(fabs(peak.frequency - tones[0].bin) < 0.5 || fabs(peak.frequency - tones[1].bin) < 0.5)
                        << what << ": listed " << peak.frequency << " at " << peak.level << " dBFS";
            }
    }
}

TEST(PeakSearch, TonesCloserThanTheStatedResolutionMerge) {
    const int n = 1024;
    for (const NamedWindow& named : kWindows) {
        const std::vector<double> w = named.make(n);
        const WindowResponse response(w, n);
        const double resolution = response.resolutionBins(6.0);
        EXPECT_GT(resolution, response.mainLobeBins() * 0.8) << named.name;
        EXPECT_LT(resolution, response.mainLobeBins() * 2.5) << named.name;
        for (double offset : {0.0, 0.25, 0.5, 0.75}) {
            const double a = 200 + offset;
            SearchResult r = searchPeaks(spectrumOf(w, n, {{a, -20}, {a + resolution + 0.05, -20}}), response,
                                         settingsFor());
            ASSERT_EQ(r.peaks.size(), 2u) << named.name << ": two tones just past " << resolution << " bins";
            for (const Peak& p : r.peaks) EXPECT_EQ(p.kind, PeakKind::Tone) << named.name;
            r = searchPeaks(spectrumOf(w, n, {{a, -20}, {a + 0.6 * resolution, -20}}), response, settingsFor());
            ASSERT_EQ(r.peaks.size(), 1u) << named.name << ": two tones " << 0.6 * resolution << " bins apart";
            EXPECT_EQ(r.peaks[0].kind, PeakKind::Band) << named.name << ": merged tones read as one";
            // Their band level is their power together.
            EXPECT_NEAR(r.peaks[0].level, -20 + 10 * log10(2.0), 1.0) << named.name;
        }
    }
}

TEST(PeakSearch, AFewFramesZeroPaddedStateTheResolutionOfTheirLobe) {
    // 16 frames in a 262144-point transform spread a tone over tens of
    // thousands of bins; the resolution is the window's, scaled by the
    // padding, as at a modest padding (where every bin is looked at).
    for (const NamedWindow& named : kWindows) {
        const std::vector<double> w = named.make(16);
        const WindowResponse modest(w, 16 * 8), long_(w, 16 * 16384);
        const double perWindowBin = modest.resolutionBins(6.0) / 8;
        EXPECT_NEAR(long_.resolutionBins(6.0) / 16384, perWindowBin, 0.03 * perWindowBin) << named.name;
    }
}

TEST(PeakSearch, TonesNearDcAndNyquistAndOnThem) {
    // 30 Hz at 44.1 kHz with FFT 1024 is 0.70 bins from DC.
    const int n = 1024;
    for (const NamedWindow& named : kWindows) {
        const std::vector<double> w = named.make(n);
        const WindowResponse response(w, n);
        for (double bin : {30.0 * n / 44100, 1.3, 2.6, 512 - 0.8, 512 - 1.7}) {
            const SearchResult r = searchPeaks(spectrumOf(w, n, {{bin, -6.02}}), response, settingsFor());
            ASSERT_FALSE(r.peaks.empty()) << named.name << " at " << bin;
            EXPECT_EQ(r.peaks.size(), 1u) << named.name << " at " << bin;
            EXPECT_NEAR(r.peaks[0].frequency, bin, 0.1) << named.name;
            EXPECT_NEAR(r.peaks[0].level, -6.02, 0.05) << named.name << " at " << bin;
        }
        // A DC offset of 0.5 and 0.25 at Nyquist read their own levels.
        const SearchResult r = searchPeaks(spectrumOf(w, n, {{0.0, -6.02}, {512.0, -12.04}}), response, settingsFor());
        ASSERT_EQ(r.peaks.size(), 2u) << named.name;
        EXPECT_EQ(r.peaks[0].frequency, 0.0) << named.name;
        EXPECT_NEAR(r.peaks[0].level, -6.02, 0.01) << named.name;
        EXPECT_EQ(r.peaks[1].frequency, 512.0) << named.name;
        EXPECT_NEAR(r.peaks[1].level, -12.04, 0.01) << named.name;
    }
}

TEST(PeakSearch, SidelobesOfAZeroPaddedToneAreNotListed) {
    // A window five times shorter than the FFT resolves every sidelobe
    // into a maximum of its own, each deep nulls apart.
    for (const NamedWindow& named : kWindows) {
        const std::vector<double> w = named.make(800);
        const WindowResponse response(w, 4096);
        const std::vector<double> p = spectrumOf(w, 4096, {{500.37, 0.0}}, 400);
        const SearchResult r = searchPeaks(p, response, settingsFor(50));
        ASSERT_EQ(r.peaks.size(), 1u) << named.name << ": listed " << r.peaks.back().frequency << " at "
                                      << r.peaks.back().level;
        EXPECT_NEAR(r.peaks[0].frequency, 500.37, 0.1) << named.name;
        EXPECT_NEAR(r.peaks[0].level, 0.0, 0.05) << named.name;
    }
}

TEST(PeakSearch, HarmonicSeriesIsOneEntry) {
    // A sawtooth of 110 Hz at 5.38 Hz per bin: harmonic n at 1/n.
    const int n = 8192;
    const double binHz = 44100.0 / n;
    const std::vector<double> w = kWindows[0].make(n);
    std::vector<Tone> tones;
    for (int h = 1; h <= 12; ++h) tones.push_back({110.0 * h / binHz, -6.02 - 20 * log10(h)});
    tones.push_back({1234.5 / binHz, -30});  // not a harmonic
    const WindowResponse response(w, n);
    SearchSettings settings = settingsFor(3);
    settings.binHz = binHz;
    const SearchResult r = searchPeaks(spectrumOf(w, n, tones, 64), response, settings);
    ASSERT_EQ(r.peaks.size(), 2u);
    EXPECT_NEAR(r.peaks[0].frequency, 110.0, 0.1 * binHz);
    const std::vector<int> all = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(r.peaks[0].harmonicNumbers, all);
    EXPECT_EQ(harmonicRuns(r.peaks[0].harmonicNumbers), "2\xE2\x80\x93" "12");
    ASSERT_EQ(r.harmonics.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_NEAR(r.harmonics[r.peaks[0].harmonics[i]].frequency, 110.0 * all[i], 0.1 * binHz);
        EXPECT_NEAR(r.harmonics[r.peaks[0].harmonics[i]].level, -6.02 - 20 * log10(all[i]), 0.05);
    }
    EXPECT_NEAR(r.peaks[1].frequency, 1234.5, 0.1 * binHz);
    EXPECT_TRUE(r.peaks[1].harmonicNumbers.empty());
    // A strong tone is no harmonic of a weak one below it (a distortion
    // product or an alias), nor is a series made of its fifth and seventh.
    const SearchResult distorted = searchPeaks(
        spectrumOf(w, n, {{3000 / binHz, -3}, {1000 / binHz, -55}, {5000 / binHz, -60}, {7000 / binHz, -62}}, 64),
        response, settings);
    ASSERT_FALSE(distorted.peaks.empty());
    EXPECT_NEAR(distorted.peaks[0].frequency, 3000, 0.1 * binHz);
    for (const Peak& p : distorted.peaks) EXPECT_TRUE(p.harmonicNumbers.empty()) << p.frequency;
    // A chord's fifth is no harmonic of its root.
    const SearchResult chord =
        searchPeaks(spectrumOf(w, n, {{440 / binHz, -6}, {554.37 / binHz, -12}, {659.25 / binHz, -15}}, 64), response,
                    settings);
    ASSERT_EQ(chord.peaks.size(), 3u);
    for (const Peak& p : chord.peaks) EXPECT_TRUE(p.harmonicNumbers.empty()) << p.frequency;
}

TEST(PeakSearch, NoiseHumpIsABandAtItsBandLevel) {
    const int n = 4096;
    const std::vector<double> w = kWindows[0].make(n);
    const WindowResponse response(w, n);
    std::vector<double> p(n / 2 + 1, kFloor);
    double total = 0.0;
    for (int k = 0; k < static_cast<int>(p.size()); ++k) {
        const double hump = 1e-4 * exp(-0.5 * pow((k - 300.0) / 12.0, 2));
        p[k] += hump;
        total += hump;
    }
    const SearchResult r = searchPeaks(p, response, settingsFor());
    ASSERT_EQ(r.peaks.size(), 1u);
    const Peak& band = r.peaks[0];
    EXPECT_EQ(band.kind, PeakKind::Band);
    EXPECT_NEAR(band.frequency, 300.0, 0.5);
    EXPECT_EQ(band.bin, 300);
    EXPECT_NEAR(band.binLevel, -40.0, 1e-9);  // its marker sits on the curve
    EXPECT_LT(band.low, 300 - 10);
    EXPECT_GT(band.high, 300 + 10);
    // The power of the hump's bins within 6 dB of its top, over the noise
    // bandwidth: the hump's power to within the 24% outside them.
    double within = 0.0;
    for (double x : p) within += x >= 0.25e-4 ? x : 0.0;
    EXPECT_NEAR(band.level, 10 * log10(within / response.noiseBandwidthBins()), 0.01);
    EXPECT_NEAR(band.level, 10 * log10(total / response.noiseBandwidthBins()), 1.3);
}

TEST(PeakSearch, AZoomListsASubsetOfTheSameList) {
    const int n = 4096;
    const std::vector<double> w = kWindows[0].make(n);
    const WindowResponse response(w, n);
    std::vector<Tone> tones;
    for (int i = 0; i < 11; ++i) tones.push_back({137.3 + 151.7 * i + 3.1 * i * i, -10.0 - 3 * i});
    const std::vector<double> p = spectrumOf(w, n, tones, 64);
    const SearchResult whole = searchPeaks(p, response, settingsFor(50));
    ASSERT_EQ(whole.peaks.size(), tones.size());
    SearchSettings zoom = settingsFor(3);
    zoom.fmin = 500;
    zoom.fmax = 1500;
    const SearchResult part = searchPeaks(p, response, zoom);
    ASSERT_EQ(part.peaks.size(), 3u);
    std::vector<const Peak*> inside;
    for (const Peak& q : whole.peaks)
        if (q.frequency >= 500 && q.frequency <= 1500) inside.push_back(&q);
    for (size_t i = 0; i < part.peaks.size(); ++i) {
        EXPECT_DOUBLE_EQ(part.peaks[i].frequency, inside[i]->frequency);
        EXPECT_DOUBLE_EQ(part.peaks[i].level, inside[i]->level);
    }
}

// A method of its own, one class: the single highest bin.
class HighestBin : public PeakMethod {
public:
    std::string name() const override { return "highest bin"; }
    std::vector<Candidate> candidates(const std::vector<double>& levels, double) const override {
        return {{static_cast<int>(std::max_element(levels.begin(), levels.end()) - levels.begin()), 0.0}};
    }
};

TEST(PeakSearch, AnotherMethodPlugsIn) {
    const int n = 1024;
    const std::vector<double> w = kWindows[2].make(n);
    const WindowResponse response(w, n);
    const std::vector<double> p = spectrumOf(w, n, {{80.4, -3}, {300.2, -20}});
    const SearchResult r = searchPeaks(p, response, settingsFor(), HighestBin());
    ASSERT_EQ(r.peaks.size(), 1u);
    EXPECT_NEAR(r.peaks[0].frequency, 80.4, 0.01);
    EXPECT_NEAR(r.peaks[0].level, -3, 0.01);
    EXPECT_EQ(searchPeaks(p, response, settingsFor()).peaks.size(), 2u);
}

TEST(HarmonicRuns, JoinsRuns) {
    EXPECT_EQ(harmonicRuns({2, 3, 4, 5, 7, 9, 10}), "2\xE2\x80\x93" "5, 7, 9, 10");
    EXPECT_EQ(harmonicRuns({3, 5}), "3, 5");
    EXPECT_EQ(harmonicRuns({}), "");
}

}  // namespace
}  // namespace zeb::peaks

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
