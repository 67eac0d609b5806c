#include "label_layout.h"

#include <math.h>

#include <algorithm>

bool overlaps(const Box& a, const Box& b) {
    return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

bool inside(const Box& inner, const Box& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

bool segmentCrosses(double x0, double y0, double x1, double y1, const Box& box) {
    // Liang-Barsky: clip the segment's parameter range against each side.
    double t0 = 0.0, t1 = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - box.left, box.right() - x0, y0 - box.top, box.bottom() - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] <= 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 >= t1) return false;
    }
    return true;
}

namespace {

double distanceToBox(double x, double y, const Box& box, double* nearX = nullptr, double* nearY = nullptr) {
    const double nx = std::clamp(x, box.left, box.right());
    const double ny = std::clamp(y, box.top, box.bottom());
    if (nearX != nullptr) *nearX = nx;
    if (nearY != nullptr) *nearY = ny;
    return hypot(nx - x, ny - y);
}

struct Leader {
    double x0, y0, x1, y1;
};

// Whether two leader lines cross (meeting at an end is no crossing).
bool leadersCross(const Leader& a, const Leader& b) {
    const auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
        return (qx - px) * (ry - py) - (qy - py) * (rx - px);
    };
    const double d1 = side(b.x0, b.y0, b.x1, b.y1, a.x0, a.y0), d2 = side(b.x0, b.y0, b.x1, b.y1, a.x1, a.y1);
    const double d3 = side(a.x0, a.y0, a.x1, a.y1, b.x0, b.y0), d4 = side(a.x0, a.y0, a.x1, a.y1, b.x1, b.y1);
    return d1 * d2 < 0.0 && d3 * d4 < 0.0;
}

}  // namespace

std::vector<LabelPlace> placeLabels(const std::vector<LabelRequest>& labels, const Box& frame, double dotRadius,
                                    double gap, const std::vector<Box>& keepClear,
                                    const std::vector<CurveTrace>& traces) {
    std::vector<LabelPlace> places(labels.size());
    std::vector<Box> taken = keepClear;
    std::vector<Leader> leaders;
    std::vector<Box> dots;
    for (const LabelRequest& l : labels)
        dots.push_back({l.x - dotRadius, l.y - dotRadius, 2 * dotRadius, 2 * dotRadius});
    const double clear = dotRadius + gap;
    const double leaderFrom = clear + 2.0;  // nearer than this a label needs no leader

    for (size_t i = 0; i < labels.size(); ++i) {
        const LabelRequest& l = labels[i];
        const double w = l.width, h = l.height;
        // A place is free when it lies in the frame, clear of every label,
        // dot and leader line. Among free places the nearest wins, unless
        // its leader would cross a label or a dot, or it would lie nearer
        // another dot than its own (and so read as that dot's).
        const auto cost = [&](const Box& box) -> double {
            if (!inside(box, frame)) return HUGE_VAL;
            const Box padded{box.left - gap, box.top - gap, box.width + 2 * gap, box.height + 2 * gap};
            for (const Box& t : taken)
                if (overlaps(padded, t)) return HUGE_VAL;
            for (const Box& d : dots)
                if (overlaps(padded, d)) return HUGE_VAL;
            for (const Leader& s : leaders)
                if (segmentCrosses(s.x0, s.y0, s.x1, s.y1, padded)) return HUGE_VAL;
            double nx = 0, ny = 0;
            const double distance = distanceToBox(l.x, l.y, box, &nx, &ny);
            double penalty = 0.0;
            if (distance > leaderFrom) {
                for (const Box& t : taken)
                    if (segmentCrosses(l.x, l.y, nx, ny, t)) penalty += 1e5;
                for (size_t j = 0; j < dots.size(); ++j)
                    if (j != i && segmentCrosses(l.x, l.y, nx, ny, dots[j])) penalty += 1e5;
                // Crossed leader lines read as each other's: the last resort.
                for (const Leader& s : leaders)
                    if (leadersCross({l.x, l.y, nx, ny}, s)) penalty += 1e6;
            }
            for (size_t j = 0; j < labels.size(); ++j)
                if (j != i && distanceToBox(labels[j].x, labels[j].y, box) < distance) {
                    penalty += 1e4;
                    break;
                }
            // Each pixel column of a curve hidden weighs as a few pixels further off.
            for (const CurveTrace& trace : traces) {
                const int from = std::max(0, static_cast<int>(floor(box.left - trace.left)));
                const int to = std::min(static_cast<int>(trace.columns.size()),
                                        static_cast<int>(ceil(box.right() - trace.left)));
                for (int c = from; c < to; ++c)
                    if (trace.columns[c].first <= box.bottom() && trace.columns[c].second >= box.top) penalty += 3.0;
            }
            return distance + penalty;
        };

        // Beside the dot first, then stacked further above and below it.
        std::vector<Box> candidates = {
            {l.x - w / 2, l.y - clear - h, w, h}, {l.x - w / 2, l.y + clear, w, h},
            {l.x + clear, l.y - h / 2, w, h},     {l.x - clear - w, l.y - h / 2, w, h},
        };
        for (int k = 1; k <= 12; ++k)
            for (double dy : {-(clear + h + k * (h + gap)), clear + k * (h + gap)})
                for (double dx : {-w / 2, -w + clear, -clear})
                    candidates.push_back({l.x + dx, l.y + dy, w, h});
        // Otherwise anywhere free, on a grid of half a line.
        const double step = std::max(2.0, h / 2);
        for (double top = frame.top; top + h <= frame.bottom(); top += step)
            for (double left = frame.left; left + w <= frame.right(); left += step) candidates.push_back({left, top, w, h});
        // Pushed back inside the frame, each keeps its side of the dot.
        for (Box& c : candidates) {
            c.left = std::clamp(c.left, frame.left, std::max(frame.left, frame.right() - w));
            c.top = std::clamp(c.top, frame.top, std::max(frame.top, frame.bottom() - h));
        }
        double best = HUGE_VAL;
        const Box* chosen = nullptr;
        for (size_t c = 0; c < candidates.size(); ++c) {
            // The first four stand before any other of about their distance.
            const double score = cost(candidates[c]) + (c < 4 ? 0.0 : 1.0);
            if (score < best) {
                best = score;
                chosen = &candidates[c];
            }
        }
        if (chosen == nullptr) continue;
        LabelPlace& place = places[i];
        place.placed = true;
        place.box = *chosen;
        const double d = distanceToBox(l.x, l.y, place.box, &place.leaderX, &place.leaderY);
        place.leader = d > leaderFrom;
        taken.push_back(place.box);
        if (place.leader) leaders.push_back({l.x, l.y, place.leaderX, place.leaderY});
    }
    return places;
}
