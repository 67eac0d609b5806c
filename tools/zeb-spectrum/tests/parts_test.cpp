// Unit checks of zeb-spectrum's parts that need no audio file: time texts,
// frequency axes and the bins behind their pixels, label placement, the .npy
// writer. Each failure prints what was expected. (The windows' sums are
// tested with the window table, in core/tests.)
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "axis_ticks.h"
#include "frequency_scale.h"
#include "label_layout.h"
#include "npy_writer.h"
#include "output_size.h"
#include "progress.h"
#include "time_text.h"

namespace {

// Raised by check alone and read by main, which turns it into the exit status.
int failures = 0;

// A failure is counted and printed but does not stop the run, so one run shows every failed check
// it reaches. The message is an argument, so it is built even when the check passes.
void check(bool ok, const std::string& what) {
    if (ok) return;
    ++failures;
    printf("FAIL: %s\n", what.c_str());
}

// Integers and indices passed here become double, so formats must use %g or %f for them and never
// %d. Numbers the format does not use are ignored, and text past 255 characters is cut.
std::string text(const char* format, double a, double b = 0, double c = 0) {
    char buffer[256];
    snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

void timeTexts() {
    const struct {
        const char* text;
        double seconds;
    } good[] = {{"0", 0.0},        {"90", 90.0},          {"2.5", 2.5},          {"1:30", 90.0},
                {"0:59.999", 59.999}, {"90:00", 5400.0},  {"01:02:03.250", 3723.25}, {"1:00:00", 3600.0},
                {".5", 0.5},       {"0:00:00.001", 0.001}};
    for (const auto& t : good) {
        // Starts at a value that no row expects, so a parser that reports success without storing
        // a result fails the comparison.
        double s = -1.0;
        check(parseTime(t.text, s) && fabs(s - t.seconds) < 1e-9,
              std::string("parseTime(\"") + t.text + "\") = " + text("%.6f, expected %.6f", s, t.seconds));
    }
    // These fix the limits of the grammar. A field after a colon must stay below 60, while the
    // leading one may exceed it, as "90:00" above does. Signs, spaces, exponents, "inf" and "nan"
    // are refused although strtod would take them.
    const char* bad[] = {"", "-1", "1:60", "1:2:3:4", "a", "1.2.3", "1::2", ":30", "1.5:30", "1:60.0", "0:0:60",
                         "1e3", " 1", "1 ", "+1", "inf", "nan", "1:-5"};
    for (const char* t : bad) {
        double s = 0.0;
        check(!parseTime(t, s), std::string("parseTime(\"") + t + "\") accepted");
    }
}

// Joining the labels lets one string comparison check their number, order and wording together.
std::string joined(const TimeTicks& ticks) {
    std::string out;
    for (const TimeTick& t : ticks.ticks) out += (out.empty() ? "" : " ") + t.label;
    return out;
}

void timeAxes() {
    // start, duration, ticks wanted, the labels
    const struct {
        double start, duration;
        int wanted;
        const char* labels;
    } cases[] = {
        {0.0, 1800.0, 3, "0:00 10:00 20:00 30:00"},         // 30 minutes on a small page
        {0.0, 1800.0, 10, "0:00 5:00 10:00 15:00 20:00 25:00 30:00"},
        {840.0, 60.0, 6, "14:00 14:10 14:20 14:30 14:40 14:50 15:00"},  // --start 14:00 --duration 60
        {0.0, 4.0, 3, "0 2 4"},                             // short: seconds
        {0.0, 59.0, 3, "0 20 40"},
        {50.0, 20.0, 4, "0:50 0:55 1:00 1:05 1:10"},         // past a minute: mm:ss
        {60.5, 1.0, 4, "1:00.5 1:01.0 1:01.5"},
        {0.0, 7200.0, 4, "0:00:00 0:30:00 1:00:00 1:30:00 2:00:00"},
        {0.0, 36000.0, 4, "0:00:00 3:00:00 6:00:00 9:00:00"},
    };
    for (const auto& c : cases) {
        // The wanted number is a target, not a limit: 10 wanted over 1800 s gives 7 labels five
        // minutes apart, while 4 wanted over 20 s gives 5 labels.
        const std::string got = joined(timeTicks(c.start, c.duration, c.wanted));
        check(got == c.labels, text("timeTicks(%g, %g, ", c.start, c.duration) + std::to_string(c.wanted) +
                                   ") = \"" + got + "\", expected \"" + c.labels + "\"");
    }
    // The flag is checked apart from the labels: off for a short axis from zero, on for one that
    // starts at 14 minutes.
    check(!timeTicks(0.0, 4.0, 3).clock && timeTicks(840.0, 60.0, 6).clock, "timeTicks: clock labels");
}

// The time left follows from the share done: a quarter after 2 s leaves three quarters, about 6 s,
// and a tenth after 10 s leaves 90 s, shown as 1:30. No estimate is expected after only 0.5 s, nor
// when nothing is done yet, nor when the total is 0.
void progressTexts() {
    // done, total, seconds per unit, elapsed, what the text ends with
    const struct {
        int64_t done, total;
        double secondsPerUnit, elapsed;
        const char* ends;
    } cases[] = {
        {86400000, 86400000, 1.0 / 48000, 3.0, "100%  1800.0 of 1800.0 s of audio, 3.0 s"},
        {21600000, 86400000, 1.0 / 48000, 2.0, " 25%  450.0 of 1800.0 s of audio, 2.0 s, about 6 s left"},
        {8640000, 86400000, 1.0 / 48000, 10.0, " 10%  180.0 of 1800.0 s of audio, 10.0 s, about 1:30 left"},
        {8640000, 86400000, 1.0 / 48000, 0.5, " 10%  180.0 of 1800.0 s of audio, 0.5 s"},  // too soon to tell
        {0, 86400000, 1.0 / 48000, 2.0, "  0%  0.0 of 1800.0 s of audio, 2.0 s"},
        {96000, 0, 1.0 / 48000, 1.5, "2.0 s of audio, 1.5 s"},  // length not known
    };
    for (const auto& c : cases) {
        const std::string got = progressText(c.done, c.total, c.secondsPerUnit, c.elapsed);
        const std::string ends = c.ends;
        // Only the end of the text is compared, so whatever is drawn before the percentage may
        // change freely. The size test must come first, because the unsigned subtraction would
        // wrap for a text shorter than the expected end.
        check(got.size() >= ends.size() && got.compare(got.size() - ends.size(), ends.size(), ends) == 0,
              "progressText(" + std::to_string(c.done) + ", " + std::to_string(c.total) + ") = \"" + got +
                  "\", expected it to end \"" + ends + "\"");
    }
}

void frequencyAxes() {
    // Round trips and the ends.
    for (FrequencyScaleKind kind : {FrequencyScaleKind::Linear, FrequencyScaleKind::Log, FrequencyScaleKind::Mel}) {
        // A logarithmic axis cannot start at 0 Hz, so that kind starts at 20.
        const FrequencyScale scale(kind, kind == FrequencyScaleKind::Log ? 20.0 : 0.0, 22050.0);
        for (double p : {0.0, 0.1, 0.37, 0.5, 0.99, 1.0})
            check(fabs(scale.position(scale.frequency(p)) - p) < 1e-12,
                  std::string(frequencyScaleName(kind)) + text(": position(frequency(%g))", p));
        check(fabs(scale.position(scale.fmin())) < 1e-12 && fabs(scale.position(scale.fmax()) - 1.0) < 1e-12,
              std::string(frequencyScaleName(kind)) + ": the ends are not at 0 and 1");
    }
    // The mel scale of HTK: 1000 Hz is 1000 mel within 0.1, 700 Hz is 2595 log10(2).
    check(fabs(hzToMel(1000.0) - 1000.0) < 0.1, text("hzToMel(1000) = %g", hzToMel(1000.0)));
    check(fabs(hzToMel(700.0) - 2595.0 * log10(2.0)) < 1e-9, "hzToMel(700)");
    // Checks the two conversions as inverses at a frequency that is no landmark of the scale.
    check(fabs(melToHz(hzToMel(4321.0)) - 4321.0) < 1e-9, "melToHz(hzToMel(4321))");
    // A log axis from 20 Hz to 20 kHz over 1000 pixels labels its decades and their 2 and 5.
    {
        // Three decades over 1000 px give about 333 px each. The closest labels, a factor of 2
        // apart, are then about 100 px from each other, well over the 44 px asked for, so none has
        // to be dropped.
        const FrequencyScale scale(FrequencyScaleKind::Log, 20.0, 20000.0);
        std::string labels;
        int minor = 0;
        for (const FrequencyTick& t : scale.ticks(1000.0, 44.0)) {
            if (t.label.empty())
                ++minor;
            else
                labels += t.label + " ";
        }
        check(labels == "20 50 100 200 500 1k 2k 5k 10k 20k ", "log labels: " + labels);
        // The multiples 3, 4, 6, 7, 8 and 9 stay unlabelled. They occur six times each in the tens
        // (from 30), the hundreds and the thousands, and 10 kHz to 20 kHz adds none, hence 18.
        check(minor == 18, text("log axis: %g unlabelled ticks, expected 18", minor));
        // Squeezed, only the decades keep labels.
        labels.clear();
        // At 200 px a decade takes about 67 px and a factor of 2 only 20 px, so labels at 2 and 5
        // no longer have their 44 px.
        for (const FrequencyTick& t : scale.ticks(200.0, 44.0))
            if (!t.label.empty()) labels += t.label + " ";
        check(labels == "100 1k 10k ", "squeezed log labels: " + labels);
    }
    // Labelled ticks lie in the range, rise, and keep a label's room apart.
    for (FrequencyScaleKind kind : {FrequencyScaleKind::Linear, FrequencyScaleKind::Log, FrequencyScaleKind::Mel})
        for (double fmax : {900.0, 8000.0, 24000.0}) {
            const double fmin = kind == FrequencyScaleKind::Log ? 30.0 : 0.0;
            const FrequencyScale scale(kind, fmin, fmax);
            const double pixels = 500.0, room = 18.0;
            // The starting values lie below anything possible, so the first label passes the
            // spacing check and a tick at 0 Hz counts as rising.
            double last = -1e9, lastHz = -1.0;
            int labelled = 0;
            for (const FrequencyTick& t : scale.ticks(pixels, room)) {
                const std::string where = std::string(frequencyScaleName(kind)) + text(" to %g Hz, tick %g: ", fmax, t.hz);
                check(t.hz >= fmin - 1e-9 && t.hz <= fmax + 1e-9, where + "outside the range");
                check(t.hz > lastHz, where + "not rising");
                lastHz = t.hz;
                // Unlabelled ticks must lie in the range and rise like the others, but they need
                // no room, so the spacing check skips them.
                if (t.label.empty()) continue;
                ++labelled;
                const double at = scale.position(t.hz) * pixels;
                check(at - last >= room, where + text("label %g px after the last", at - last));
                last = at;
            }
            // A single label would give a position but no scale, so at least two are required even
            // on the shortest range.
            check(labelled >= 2, std::string(frequencyScaleName(kind)) + text(" to %g Hz: %g labels", fmax, labelled));
        }
}

// Checks the map from pixels to bins from both sides: what a pixel shows must belong there, and no
// bin in the range may be left out. The cases include axes where many pixels share a bin and axes
// where a pixel covers many bins.
void binsBehindPixels() {
    const struct {
        FrequencyScaleKind kind;
        double fmin, fmax, binHz;
        int pixels;
    } cases[] = {
        {FrequencyScaleKind::Linear, 0.0, 24000.0, 46.875, 484},   // fewer bins than rows... and more
        {FrequencyScaleKind::Linear, 0.0, 24000.0, 0.732421875, 484},
        {FrequencyScaleKind::Log, 20.0, 24000.0, 46.875, 484},
        {FrequencyScaleKind::Log, 20.0, 20000.0, 2.9296875, 300},
        {FrequencyScaleKind::Mel, 0.0, 8000.0, 21.533203125, 484},
        {FrequencyScaleKind::Mel, 100.0, 11025.0, 5.38330078125, 1000},
    };
    for (const auto& c : cases) {
        const FrequencyScale scale(c.kind, c.fmin, c.fmax);
        // The bins shown are those whose centres lie within the axis: from 20 Hz with 46.875 Hz
        // bins the first is 1, and up to 24000 Hz the last is 512. The 1e-9 keeps a bin that lies
        // exactly on an edge from being lost to rounding.
        const int firstBin = static_cast<int>(ceil(c.fmin / c.binHz - 1e-9));
        const int lastBin = static_cast<int>(floor(c.fmax / c.binHz + 1e-9));
        const std::vector<BinSpan> spans = binsPerPixel(scale, c.pixels, c.binHz, firstBin, lastBin);
        const std::string what = std::string(frequencyScaleName(c.kind)) + text(" %g..%g Hz, %g Hz bins: ", c.fmin, c.fmax, c.binHz);
        check(static_cast<int>(spans.size()) == c.pixels, what + "one span per pixel");
        // Indexed by the bin's own number, so the entries below firstBin exist but are not
        // examined later.
        std::vector<int> seen(static_cast<size_t>(lastBin + 1), 0);
        for (int p = 0; p < c.pixels; ++p) {
            const BinSpan& s = spans[p];
            // Pixel p covers the positions from p / pixels to (p + 1) / pixels. On a curved scale
            // its width in Hz therefore changes along the axis.
            const double lo = scale.frequency(static_cast<double>(p) / c.pixels);
            const double hi = scale.frequency(static_cast<double>(p + 1) / c.pixels);
            check(s.first <= s.last && s.first >= firstBin && s.last <= lastBin, what + text("pixel %g: bad span", p));
            // Both ends of the span may stay where they are, since neighbouring pixels can share a
            // bin, but neither may move down.
            if (p > 0) check(s.first >= spans[p - 1].first && s.last >= spans[p - 1].last, what + text("pixel %g goes back", p));
            for (int k = s.first; k <= s.last; ++k) {
                seen[k] = 1;
                const double centre = k * c.binHz;
                // A bin's centre inside the pixel, or a pixel inside the bin.
                const bool inPixel = centre >= lo - 1e-6 && centre <= hi + 1e-6;
                const double middle = scale.frequency((p + 0.5) / c.pixels);
                // At the bottom of the log axis from 20 Hz a pixel spans about 0.3 Hz, far less
                // than a bin of 46.875 Hz. It rarely holds a bin's centre, so showing the one bin
                // whose half-width reaches the pixel's middle is accepted.
                const bool pixelInBin = s.first == s.last && fabs(middle - centre) <= c.binHz / 2 + 1e-6;
                // Below the first bin shown or above the last, their nearest.
                const bool beyond = (k == firstBin && hi < centre) || (k == lastBin && lo > centre);
                check(inPixel || pixelInBin || beyond, what + text("pixel %g (%.2f..%.2f Hz)", p, lo, hi) +
                                                           text(" shows bin %g at %.2f Hz", k, centre));
            }
        }
        int missing = 0;
        for (int k = firstBin; k <= lastBin; ++k) missing += !seen[k];
        // A bin that no pixel shows could hide a narrow peak, so the spans together must leave no
        // gap.
        check(missing == 0, what + text("%g bins shown by no pixel", missing));
    }
}

// Random crowds of dots test the general rules: labels stay in the frame, keep their size, and
// cover neither dots nor each other. Fixed layouts after them test single promises, such as the
// preferred spot above a dot, a reserved box and a frame that is too full.
void labelPlacement() {
    const Box frame{100, 50, 800, 400};
    // The fixed seed repeats the same sequence on every run, so a trial number in a failure
    // message leads back to the same layout.
    std::mt19937 random(12345);
    for (int trial = 0; trial < 200; ++trial) {
        // Dots crowded into a corner, along the top or anywhere.
        std::uniform_real_distribution<double> spread(0.0, 1.0);
        const int count = 1 + trial % 12;
        const double width = trial % 3 == 0 ? 60.0 : trial % 3 == 1 ? 800.0 : 200.0;
        // The layouts rotate by trial: a strip 60 px wide, a row along the top, and a block 200 px
        // wide. In the row, height - 10 is -4, which puts the dots 1 to 5 px below the frame's top
        // edge, where no label fits above them.
        const double height = trial % 3 == 1 ? 6.0 : 400.0 * spread(random);
        std::vector<LabelRequest> requests;
        for (int i = 0; i < count; ++i)
            requests.push_back({frame.left + 5 + spread(random) * (width - 10), frame.top + 5 + spread(random) * (height - 10),
                                60.0 + 100.0 * spread(random), 16.0});
        // Places are matched to requests by index throughout. The 5.0 is the dot's radius, so the
        // 10 px boxes built below around the dots have to change with it.
        const std::vector<LabelPlace> places = placeLabels(requests, frame, 5.0, 3.0);
        const std::string what = text("trial %g (%g dots): ", trial, count);
        for (size_t i = 0; i < places.size(); ++i) {
            check(places[i].placed, what + text("label %g not placed", i));
            if (!places[i].placed) continue;
            const Box& b = places[i].box;
            check(inside(b, frame), what + text("label %g leaves the frame", i));
            check(fabs(b.width - requests[i].width) < 1e-9 && fabs(b.height - requests[i].height) < 1e-9,
                  what + "a label changed size");
            // The loop includes j equal to i, because a label must not cover its own dot either.
            // Pairs of labels are compared only for j below i, once per pair.
            for (size_t j = 0; j < places.size(); ++j) {
                const Box dot{requests[j].x - 5, requests[j].y - 5, 10, 10};
                check(!overlaps(b, dot), what + text("label %g covers dot %g", i, j));
                if (j < i && places[j].placed) check(!overlaps(b, places[j].box), what + text("labels %g and %g overlap", j, i));
            }
            // The leader line ends on the label, and is drawn whenever the
            // label stands off from its dot.
            const double nx = std::min(std::max(requests[i].x, b.left), b.right());
            // Clamping the dot's centre to the box gives (nx, ny), the point of the label nearest
            // to the dot. The gap is measured to it, and a leader has to end there.
            const double ny = std::min(std::max(requests[i].y, b.top), b.bottom());
            const double gap = hypot(nx - requests[i].x, ny - requests[i].y);
            check(!places[i].leader || (fabs(places[i].leaderX - nx) < 1e-9 && fabs(places[i].leaderY - ny) < 1e-9),
                  what + text("leader of label %g ends off its box", i));
            // The flag must match in both directions. A label in its usual place, 8 px above the
            // dot's centre, has no leader; one more than 10 px away must have it.
            check(places[i].leader == (gap > 10.0), what + text("label %g is %g px off with leader ", i, gap) +
                                                         (places[i].leader ? "drawn" : "missing"));
            // Where there is room (a few dots spread out), no leader crosses
            // a label, its own excepted, or another dot.
            const bool roomy = count <= 4 && trial % 3 == 2 && height > 200;
            for (size_t j = 0; j < places.size() && places[i].leader && roomy; ++j) {
                if (j == i) continue;
                const Box dot{requests[j].x - 5, requests[j].y - 5, 10, 10};
                if (places[j].placed)
                    check(!segmentCrosses(requests[i].x, requests[i].y, nx, ny, places[j].box),
                          what + text("the leader of label %g crosses label %g", i, j));
                // The line tested runs from the dot's centre to the nearest point of its label,
                // the same course the leader takes.
                check(!segmentCrosses(requests[i].x, requests[i].y, nx, ny, dot),
                      what + text("the leader of label %g crosses dot %g", i, j));
            }
        }
    }
    // A lone dot in open space gets its label right above it, no leader.
    const std::vector<LabelPlace> lone = placeLabels({{500, 300, 100, 16}}, frame, 5.0, 3.0);
    // The label's bottom lies at 300 - 5 - 3 = 292, the radius and the gap above the centre. Its
    // left edge is at 500 - 100 / 2 = 450, which centres it.
    check(lone[0].placed && !lone[0].leader && fabs(lone[0].box.bottom() - (300 - 8)) < 1e-9 &&
              fabs(lone[0].box.left - 450) < 1e-9,
          text("a lone label sits at %g,%g", lone[0].box.left, lone[0].box.top));
    // A legend's box stays clear.
    const Box legend{440, 240, 140, 40};
    // The usual spot above the first dot would span 276 to 292 downwards, and the legend reaches
    // down to 280. The label overlaps it by 4 px there and has to go elsewhere.
    const std::vector<LabelPlace> beside = placeLabels({{500, 300, 100, 16}, {520, 290, 100, 16}}, frame, 5.0, 3.0,
                                                       {legend});
    for (const LabelPlace& p : beside)
        check(p.placed && !overlaps(p.box, legend), text("a label at %g,%g covers the legend", p.box.left, p.box.top));
    // A dot in the top right corner keeps its label inside.
    const std::vector<LabelPlace> corner = placeLabels({{frame.right() - 2, frame.top + 2, 150, 16}}, frame, 5.0, 3.0);
    // Centred on this dot, a label 150 px wide would reach 73 px past the right edge, so it has to
    // shift sideways and cannot stay above.
    check(corner[0].placed && inside(corner[0].box, frame), "the corner label leaves the frame");
    // More labels than the frame holds: the rest are left out, none overlaps.
    std::vector<LabelRequest> many(150, LabelRequest{500, 250, 150, 16});
    // All 150 requests share one dot. Without gaps the frame holds 5 labels across and 25 down,
    // 125 in all, so some must be left out.
    const std::vector<LabelPlace> crowd = placeLabels(many, frame, 5.0, 3.0);
    int placed = 0;
    for (size_t i = 0; i < crowd.size(); ++i) {
        placed += crowd[i].placed;
        for (size_t j = 0; j < i; ++j)
            check(!crowd[i].placed || !crowd[j].placed || !overlaps(crowd[i].box, crowd[j].box),
                  text("crowded labels %g and %g overlap", j, i));
    }
    // The lower bound catches a search that gives up early, the upper one a claim to have placed
    // more than can fit. The exact number is left open, as it depends on the search.
    check(placed > 50 && placed < 150, text("%g of 150 labels placed in a frame for about 100", placed));
    // Dots side by side: each label nearer its own dot than the others.
    std::vector<LabelRequest> row;
    // The dots are 12 px apart and climb 6 px at each step, while the labels are 120 px wide, so
    // they cannot all sit centred above their own dots.
    for (int i = 0; i < 6; ++i) row.push_back({300.0 + 12 * i, 200.0 - 6 * i, 120, 16});
    const std::vector<LabelPlace> side = placeLabels(row, frame, 5.0, 3.0);
    for (size_t i = 0; i < side.size(); ++i) {
        // Measures from dot j to the nearest point of label i's box, by the same clamping as
        // above. Equal distances pass the check below.
        const auto distance = [&](size_t j) {
            const double nx = std::min(std::max(row[j].x, side[i].box.left), side[i].box.right());
            const double ny = std::min(std::max(row[j].y, side[i].box.top), side[i].box.bottom());
            return hypot(nx - row[j].x, ny - row[j].y);
        };
        for (size_t j = 0; j < side.size(); ++j)
            if (j != i) check(distance(i) <= distance(j), text("label %g lies nearer dot %g than its own", i, j));
    }
}

// Whether segments ab and cd cross (sharing an end point is no crossing).
bool segmentsCross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
    // The sign of this cross product tells on which side of the line through p and q the point r
    // lies; zero means on the line.
    const auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
        return (qx - px) * (ry - py) - (qy - py) * (rx - px);
    };
    const double d1 = side(cx, cy, dx, dy, ax, ay), d2 = side(cx, cy, dx, dy, bx, by);
    const double d3 = side(ax, ay, bx, by, cx, cy), d4 = side(ax, ay, bx, by, dx, dy);
    // Each segment's ends must lie strictly on opposite sides of the other. For (0,0)-(2,2) and
    // (0,2)-(2,0) the values are -4, 4, 4 and -4, a crossing. A touch or a shared end makes a
    // value zero and does not count.
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

void leaderLinesNeverCross() {
    // Eight peaks within 2 kHz of a 20 kHz axis 1074 px wide (a chord
    // progression with its harmonics): about 110 px for eight labels.
    const Box frame{92, 74, 1070, 480};
    std::mt19937 random(2021);
    std::uniform_real_distribution<double> spread(0.0, 1.0);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<LabelRequest> requests;
        // Leaves room for the 110 px group of dots to stay inside the frame wherever it starts:
        // the rightmost dot is still at least 50 px from the right edge.
        const double left = frame.left + 40 + spread(random) * (frame.width - 200);
        // A label is 110 to 150 px wide, at least as wide as the whole group, so many must stand
        // off and need leaders. Odd trials press the dots into 120 px of height, even ones spread
        // them over 400.
        for (int i = 0; i < 8; ++i)
            requests.push_back({left + spread(random) * 110, frame.top + 20 + spread(random) * (trial % 2 ? 120 : 400),
                                110.0 + 40 * spread(random), 16.0});
        // Puts the highest dot first. The sort has to precede placeLabels, because requests and
        // places are compared by index afterwards.
        std::sort(requests.begin(), requests.end(), [](const LabelRequest& a, const LabelRequest& b) { return a.y < b.y; });
        const std::vector<LabelPlace> places = placeLabels(requests, frame, 5.0, 3.0);
        for (size_t i = 0; i < places.size(); ++i) {
            check(places[i].placed, text("trial %g: label %g not placed", trial, i));
            // Each pair is compared once, and the leader's end points are used only when both
            // labels have one.
            for (size_t j = 0; j < i; ++j)
                if (places[i].leader && places[j].leader)
                    check(!segmentsCross(requests[i].x, requests[i].y, places[i].leaderX, places[i].leaderY,
                                         requests[j].x, requests[j].y, places[j].leaderX, places[j].leaderY),
                          text("trial %g: the leaders of labels %g and %g cross", trial, j, i));
        }
    }
}

// Writes small files through begin, addRow and finish, then reads them back as raw bytes, so the
// format is checked without a reader of its own.
void npyFile() {
    FILE* file = tmpfile();
    NpyWriter writer;
    check(writer.begin(file, 5), "NpyWriter::begin");
    // The values include a negative zero, a tiny number and one near the largest float. The later
    // memcmp compares bytes, so even the sign of the zero must survive.
    const float rows[3][5] = {{1, 2, 3, 4, 5}, {-1.5f, 0, 1e-30f, 3e38f, -0.0f}, {0.25f, 0.5f, 0.75f, 1, 1.25f}};
    for (const auto& row : rows) check(writer.addRow(row), "NpyWriter::addRow");
    check(writer.finish() && writer.rows() == 3, "NpyWriter::finish");
    // Besides going back to the start, this is the positioning call C requires between writing to
    // a stream and reading from it.
    rewind(file);
    // The extra byte lets a file that is too long show up as a wrong count, instead of being cut
    // to the expected size.
    unsigned char bytes[NpyWriter::kHeaderBytes + sizeof rows + 1];
    const size_t got = fread(bytes, 1, sizeof bytes, file);
    fclose(file);
    check(got == NpyWriter::kHeaderBytes + sizeof rows, text("the file has %g bytes", got));
    check(memcmp(bytes, "\x93NUMPY\x01\x00", 8) == 0, "magic and version 1.0");
    // In version 1.0 the header's length is a 16-bit little-endian number after the 8 bytes of
    // magic and version. Those 10 bytes and the header together must be a multiple of 64, which
    // keeps the data aligned.
    const int headerLength = bytes[8] | bytes[9] << 8;
    check(10 + headerLength == NpyWriter::kHeaderBytes && (10 + headerLength) % 64 == 0, "header length");
    const std::string header(reinterpret_cast<char*>(bytes) + 10, static_cast<size_t>(headerLength));
    check(header.find("'descr': '<f4'") != std::string::npos && header.find("'fortran_order': False") != std::string::npos &&
              header.find("'shape': (3, 5)") != std::string::npos && header.back() == '\n',
          "header: " + header);
    // The header declares '<f4', so comparing with the floats in memory presumes a little-endian
    // machine.
    check(memcmp(bytes + NpyWriter::kHeaderBytes, rows, sizeof rows) == 0, "the data as written");

    // Several channels: time x channel x frequency, rows counted in time.
    file = tmpfile();
    NpyWriter stereo;
    check(stereo.begin(file, 5, 3), "NpyWriter::begin with 3 channels");
    // Two times with three channels make six calls to addRow, but rows() must report 2, since it
    // counts times.
    for (int t = 0; t < 2; ++t)
        for (const auto& row : rows) check(stereo.addRow(row), "NpyWriter::addRow");
    check(stereo.finish() && stereo.rows() == 2, text("3 channels: %g rows, expected 2", stereo.rows()));
    rewind(file);
    char head[NpyWriter::kHeaderBytes];
    check(fread(head, 1, sizeof head, file) == sizeof head &&
              std::string(head + 10, sizeof head - 10).find("'shape': (2, 3, 5)") != std::string::npos,
          "3 channels: the header's shape");
    fclose(file);
    // A row of a block whose other channels never came leaves no shape to give.
    file = tmpfile();
    NpyWriter cut;
    // With two channels, one row is half a time step, so finish must return false. The chain also
    // requires that begin and addRow succeeded before it.
    check(cut.begin(file, 5, 2) && cut.addRow(rows[0]) && !cut.finish(), "a cut row is not refused");
    fclose(file);
}

// The spectrogram's CSV size, worked out beforehand, against the lines
// themselves printed as the tool prints them: exact where every level is
// as wide as the floor's, an upper bound where levels are narrower.
void spectrogramCsvSize() {
    const struct {
        int64_t blocks;
        double firstTime, timeStep;
        int firstBin, lastBin;
        double binHz;
        int streams;
    } cases[] = {
        {1, 0.5, 0.01, 0, 0, 1.0, 1},                  // one line
        {2000, 0.0116, 0.0058, 0, 512, 43.06640625, 1}, // times and frequencies pass 1, 10, 100, 1000, 10000
        {150, 9.9, 0.0625, 3, 700, 15.625, 2},         // two streams, from a bin above 0
        {40, 99.95, 0.01, 100, 140, 0.5, 3},           // times pass 100
    };
    for (const auto& c : cases) {
        // The shape carries the same numbers the loops below use, so the estimate and the printed
        // lines describe the same table.
        SpectrogramShape shape;
        shape.blocks = c.blocks;
        shape.firstTime = c.firstTime;
        shape.timeStep = c.timeStep;
        shape.firstBin = c.firstBin;
        shape.lastBin = c.lastBin;
        shape.binHz = c.binHz;
        shape.streams = c.streams;
        int64_t floor = 0, louder = 0;
        char line[256];
        for (int64_t b = 0; b < c.blocks; ++b)
            for (int k = c.firstBin; k <= c.lastBin; ++k) {
                // The widths grow along the way: from 9.9 in steps of 0.0625 the third block is at
                // 10.025, one character wider than the two before it. The estimate has to find
                // such steps without printing the lines.
                const double time = c.firstTime + b * c.timeStep, hz = k * c.binHz;
                int n = snprintf(line, sizeof line, "%.5f,%.4f", time, hz);
                // snprintf returns the length of the text, and the 1 added is the line's newline.
                floor += n + 1;
                louder += n + 1;
                for (int o = 0; o < c.streams; ++o) {
                    // A level at the floor, ",-200.0000", takes 10 characters, while ",-3.5000"
                    // takes 8. The first total must be met exactly; the second only has to stay
                    // within the estimate.
                    floor += snprintf(line, sizeof line, ",%.4f", -200.0);
                    louder += snprintf(line, sizeof line, ",%.4f", -3.5 - o);
                }
            }
        const int64_t estimate = spectrogramCsvBytes(shape);
        const std::string what = text("%g blocks of bins %g..", static_cast<double>(c.blocks), c.firstBin) +
                                 text("%g, %g streams: ", c.lastBin, c.streams);
        check(estimate == floor, what + text("estimated %.0f bytes, at the floor %.0f", static_cast<double>(estimate),
                                             static_cast<double>(floor)));
        check(estimate >= louder, what + text("estimated %.0f bytes, louder %.0f", static_cast<double>(estimate),
                                              static_cast<double>(louder)));
        // A header of 128 bytes and 4 bytes per level: the last case gives 128 + 40 * 3 * 41 * 4 =
        // 19808.
        check(spectrogramNpyBytes(shape) == 128 + c.blocks * c.streams * (c.lastBin - c.firstBin + 1) * 4,
              what + ".npy size");
    }
    // Units go by powers of 1000, not 1024, and small sizes are given in whole bytes without a
    // decimal.
    check(decimalSize(3700000000) == "3.7 GB" && decimalSize(280000) == "280.0 kB" && decimalSize(12) == "12 bytes",
          "decimalSize: " + decimalSize(3700000000) + ", " + decimalSize(280000) + ", " + decimalSize(12));
}

}  // namespace

int main() {
    timeTexts();
    timeAxes();
    progressTexts();
    frequencyAxes();
    binsBehindPixels();
    labelPlacement();
    leaderLinesNeverCross();
    npyFile();
    spectrogramCsvSize();
    // The groups above all run whatever fails in them, and the status of 1 lets a test runner see
    // the failure without reading the output.
    if (failures > 0) {
        printf("%d checks failed\n", failures);
        return 1;
    }
    printf("zeb-spectrum parts: all checks passed\n");
    return 0;
}
