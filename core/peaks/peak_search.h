// The peaks of an averaged one-sided power spectrum: which maxima stand out
// (by prominence over the valleys on both sides), which of them are lone
// tones (frequency and level read through the window's own response, its
// mirror images at DC and Nyquist taken into account), which are wider than
// one tone (noise humps, merged tones: reported by their band level), which
// tones form a harmonic series, and which maxima are only the sidelobes of a
// listed tone (never reported).
//
// Nothing here depends on how the spectrum was computed beyond the window's
// coefficients and the FFT size; everything works in double precision.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zeb::peaks {

// A window's transform, tabulated once from its coefficients: its magnitude
// at any distance from a tone, an upper bound of its sidelobes, its main
// lobe and noise bandwidth, all in bins of the FFT it is used with (a window
// shorter than the FFT, zero-padded, spreads a tone over more bins).
class WindowResponse {
public:
    // coefficients: the window as applied (3 or more); fftSize: at least as
    // many. Costs a few hundred to a few thousand sums over at most 2048
    // points of the window (half as many for a symmetric one), whatever its
    // length: a few milliseconds.
    WindowResponse(const std::vector<double>& coefficients, int fftSize);

    // |W(bins)| / |W(0)|: how much of a tone a bin that far from it shows.
    double magnitude(double bins) const;
    // Somewhat above the highest magnitude at this distance or further
    // out: what a tone's lobes may reach there.
    double sidelobeBound(double bins) const;
    // From the centre to the first zero (or minimum), in FFT bins.
    double mainLobeBins() const { return mainLobe_ * stretch_; }
    // Equivalent noise bandwidth in FFT bins.
    double noiseBandwidthBins() const { return enbw_ * stretch_; }
    // The closest two equal tones may lie and still show two maxima, each
    // `prominenceDb` above the dip between them, wherever they fall between
    // bins (FFT bins).
    double resolutionBins(double prominenceDb) const;

private:
    double windowBins(double fftBins) const { return fftBins / stretch_; }
    double farBound(double windowBins) const;
    double stretch_ = 1.0;   // FFT bins per window bin
    double mainLobe_ = 2.0;  // window bins
    double enbw_ = 1.5;
    double fineStep_ = 1.0 / 64.0, coarseStep_ = 0.125;
    std::vector<double> fine_;    // the transform over the main lobe and a little beyond
    std::vector<double> coarse_;  // the transform further out
    std::vector<double> bound_;   // running maximum of coarse_ from the far end
};

// A local maximum a method proposes: its bin, and how far (dB) it stands
// above the higher of the two valleys beside it.
struct Candidate {
    int bin = 0;
    double prominence = 0.0;
};

// How maxima are proposed. A method sees the levels in dB of the whole
// spectrum and returns the maxima it finds worth a look; the search then
// reads each as a tone or a band, drops sidelobes and groups harmonics.
class PeakMethod {
public:
    virtual ~PeakMethod() = default;
    virtual std::string name() const = 0;
    virtual std::vector<Candidate> candidates(const std::vector<double>& levelsDb, double prominenceDb) const = 0;
};

// Every maximum standing `prominenceDb` or more above the higher of its two
// valleys, as scipy.signal.find_peaks(prominence=...) measures it: each
// valley is the lowest level between the maximum and the nearest higher
// level on that side. Where scipy stops at the end of the array, the walk
// here goes on through the spectrum's mirror image at DC or Nyquist, so a
// side that meets no higher level takes the other side's valley: a tone a
// bin from DC counts by its dip towards the rest of the spectrum. O(bins).
class ProminenceMethod : public PeakMethod {
public:
    std::string name() const override { return "prominence"; }
    std::vector<Candidate> candidates(const std::vector<double>& levelsDb, double prominenceDb) const override;
};

enum class PeakKind {
    Tone,  // one tone's shape through the window: its level is the tone's
    Band,  // wider than one tone (noise, merged tones): its level is the band's power
};

struct Peak {
    PeakKind kind = PeakKind::Tone;
    double frequency = 0.0;  // Hz: the tone's, or the band's power centroid
    double level = 0.0;      // dBFS: the tone's, or the band's total power
    int bin = 0;             // the maximum's bin
    double binLevel = 0.0;   // dBFS the spectrum shows at that bin (where a marker sits on the curve)
    double prominence = 0.0;  // dB
    double low = 0.0, high = 0.0;  // Hz: a band's edges (a tone's own frequency)
    // A tone that heads a harmonic series: the numbers of the harmonics
    // found (2, 3, ...) and their indices in SearchResult::harmonics.
    std::vector<int> harmonicNumbers;
    std::vector<size_t> harmonics;
};

struct SearchSettings {
    double binHz = 1.0;
    double prominenceDb = 6.0;
    // Maxima count only this far (dB) above the median of the whole
    // spectrum, so that the ripple of an averaged noise floor is not listed.
    double clearanceDb = 20.0;
    int count = 5;  // entries listed; a harmonic series is one entry
    // Entries between these frequencies only (Hz); the search itself always
    // takes the whole spectrum, so a narrower range lists a subset.
    double fmin = 0.0, fmax = 1e300;
};

struct SearchResult {
    std::vector<Peak> peaks;      // strongest first, at most count; harmonics not among them
    std::vector<Peak> harmonics;  // the members of the series the peaks head
    double resolutionHz = 0.0;    // tones closer than this merge into one
};

// power: the averaged one-sided power of bins 0..n-1 (bin n-1 at Nyquist),
// linear, a full-scale sine on a bin reading 1 (DC and Nyquist not doubled).
SearchResult searchPeaks(const std::vector<double>& power, const WindowResponse& window,
                         const SearchSettings& settings, const PeakMethod& method = ProminenceMethod());

// "2–9, 11, 13": harmonic numbers with their runs joined.
std::string harmonicRuns(const std::vector<int>& numbers);

}  // namespace zeb::peaks
