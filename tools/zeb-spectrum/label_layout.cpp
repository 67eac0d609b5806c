/*
 * Places text labels next to the dots they name. Labels are handled in input order, and each box
 * once placed is an obstacle for those after it, so earlier labels get the better spots. Each
 * tries six positions around its dot, then a grid search over the frame. One that fits nowhere
 * keeps its default entry, so results stay index-matched to the requests.
 */
#include "label_layout.h"

#include <math.h>

#include <algorithm>

// Strict comparisons: boxes that merely share an edge do not overlap.
bool overlaps(const Box& a, const Box& b) {
    return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

bool inside(const Box& inner, const Box& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

namespace {

// Clamping the point to the box gives the box's nearest point, so the distance is 0 when the point
// lies within it. That nearest point becomes the leader's end.
double distanceToBox(double x, double y, const Box& box, double* nearX, double* nearY) {
    const double nx = std::clamp(x, box.left, box.right());
    const double ny = std::clamp(y, box.top, box.bottom());
    if (nearX != nullptr) *nearX = nx;
    if (nearY != nullptr) *nearY = ny;
    return hypot(nx - x, ny - y);
}

}  // namespace

std::vector<LabelPlace> placeLabels(const std::vector<LabelRequest>& labels, const Box& frame, double dotRadius,
                                    double gap) {
    std::vector<LabelPlace> places(labels.size());
    std::vector<Box> taken;
    // Every dot is kept clear, the label's own included.
    std::vector<Box> dots;
    for (const LabelRequest& l : labels)
        dots.push_back({l.x - dotRadius, l.y - dotRadius, 2 * dotRadius, 2 * dotRadius});
    const auto isFree = [&](const Box& box) {
        if (!inside(box, frame)) return false;
        // Only the new box is padded, which is enough to keep gap between two labels. Dots are
        // tested unpadded, as the candidates already stand off by clear.
        const Box padded{box.left - gap, box.top - gap, box.width + 2 * gap, box.height + 2 * gap};
        for (const Box& t : taken)
            if (overlaps(padded, t)) return false;
        for (const Box& d : dots)
            if (overlaps(box, d)) return false;
        return true;
    };

    for (size_t i = 0; i < labels.size(); ++i) {
        const LabelRequest& l = labels[i];
        const double w = l.width, h = l.height, clear = dotRadius + gap;
        // Beside the dot first: above, then below, then to either side.
        std::vector<Box> candidates = {
            {l.x - w / 2, l.y - clear - h, w, h}, {l.x - w / 2, l.y + clear, w, h},
            {l.x + clear, l.y - h / 2, w, h},     {l.x - clear - w, l.y - h / 2, w, h},
            {l.x + clear * 0.7, l.y - clear * 0.7 - h, w, h}, {l.x - clear * 0.7 - w, l.y - clear * 0.7 - h, w, h},
        };
        // Pushed back inside the frame, each keeps its side of the dot.
        for (Box& c : candidates) {
            // The max keeps clamp's upper bound from falling below its lower one when the label is
            // wider than the frame; isFree then rejects that box.
            c.left = std::clamp(c.left, frame.left, std::max(frame.left, frame.right() - w));
            c.top = std::clamp(c.top, frame.top, std::max(frame.top, frame.bottom() - h));
        }
        const Box* chosen = nullptr;
        for (const Box& c : candidates)
            if (isFree(c)) {
                chosen = &c;
                break;
            }
        // Otherwise the free place nearest the dot, on a grid of half a line.
        Box best{};
        if (chosen == nullptr) {
            double bestDistance = HUGE_VAL;
            // At least 2, so a label of tiny or zero height cannot stall the loops.
            const double step = std::max(2.0, h / 2);
            for (double top = frame.top; top + h <= frame.bottom(); top += step)
                for (double left = frame.left; left + w <= frame.right(); left += step) {
                    const Box c{left, top, w, h};
                    const double d = distanceToBox(l.x, l.y, c, nullptr, nullptr);
                    // The cheap distance test runs first. Being strict, it keeps the topmost, then
                    // leftmost, of equally near places.
                    if (d < bestDistance && isFree(c)) {
                        bestDistance = d;
                        best = c;
                    }
                }
            if (bestDistance < HUGE_VAL) chosen = &best;
        }
        if (chosen == nullptr) continue;
        LabelPlace& place = places[i];
        place.placed = true;
        place.box = *chosen;
        const double d = distanceToBox(l.x, l.y, place.box, &place.leaderX, &place.leaderY);
        // With radius 3 and gap 2, a box directly above lies 5 away and gets no leader; one beyond
        // 7 does.
        place.leader = d > clear + 2.0;
        taken.push_back(place.box);
    }
    return places;
}
